// Road surface ("streetShader"), fragment stage: the base texture, the lane-marking decal over it
// (by its alpha) and the batter (wear) texture over both, lit by light 0.
#version 120

uniform sampler2D basetexture;
uniform sampler2D decalMap;
uniform sampler2D batterTexture;

varying vec2 roadCoord;
varying vec3 eyeNormal;
varying vec3 eyePosition;
varying float tint;

void main() {
  vec3 color = texture2D(basetexture, roadCoord).rgb;
  vec4 decal = texture2D(decalMap, roadCoord);
  color = mix(color, decal.rgb, decal.a);
  vec4 batter = texture2D(batterTexture, roadCoord * 0.37);
  color = mix(color, batter.rgb, batter.a * (1.0 - decal.a));
  color *= 1.0 - 0.2 * clamp(tint, 0.0, 1.0);

  vec4 light = gl_LightSource[0].position;
  vec3 toLight = light.w == 0.0 ? normalize(light.xyz) : normalize(light.xyz - eyePosition);
  float diffuse = max(dot(normalize(eyeNormal), toLight), 0.0);
  vec3 lighting = gl_LightModel.ambient.rgb + gl_LightSource[0].ambient.rgb +
                  gl_LightSource[0].diffuse.rgb * diffuse;
  gl_FragColor = vec4(clamp(color * lighting, 0.0, 1.0), 1.0);
}
