// Vehicle paint ("CarPaint"), fragment stage: the material's colours with a Blinn-Phong highlight
// from light 0.
#version 120

varying vec3 eyeNormal;
varying vec3 eyePosition;

void main() {
  vec3 n = normalize(eyeNormal);
  if (!gl_FrontFacing) n = -n;
  vec4 light = gl_LightSource[0].position;
  vec3 toLight = light.w == 0.0 ? normalize(light.xyz) : normalize(light.xyz - eyePosition);
  vec3 halfway = normalize(toLight - normalize(eyePosition));
  float diffuse = max(dot(n, toLight), 0.0);
  float specular = diffuse > 0.0 ? pow(max(dot(n, halfway), 0.0), max(gl_FrontMaterial.shininess, 1.0)) : 0.0;
  vec3 color = gl_FrontMaterial.emission.rgb +
               gl_FrontMaterial.ambient.rgb * (gl_LightModel.ambient.rgb + gl_LightSource[0].ambient.rgb) +
               gl_FrontMaterial.diffuse.rgb * gl_LightSource[0].diffuse.rgb * diffuse +
               gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb * specular;
  gl_FragColor = vec4(clamp(color, 0.0, 1.0), gl_FrontMaterial.diffuse.a);
}
