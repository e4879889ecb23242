// Bump base ("bumpBaseShader"), fragment stage: the base texture in its own alpha, lit by light 0.
#version 120

uniform sampler2D basetexture;

varying vec2 texCoord;
varying vec3 eyeNormal;
varying vec3 eyePosition;

void main() {
  vec4 color = texture2D(basetexture, texCoord);
  vec4 light = gl_LightSource[0].position;
  vec3 toLight = light.w == 0.0 ? normalize(light.xyz) : normalize(light.xyz - eyePosition);
  float diffuse = max(dot(normalize(eyeNormal), toLight), 0.0);
  vec3 lighting = gl_LightModel.ambient.rgb + gl_LightSource[0].ambient.rgb +
                  gl_LightSource[0].diffuse.rgb * diffuse;
  gl_FragColor = vec4(clamp(color.rgb * lighting, 0.0, 1.0), color.a);
}
