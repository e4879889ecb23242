// Vehicle paint ("CarPaint"), fragment stage: the material's colours with a Blinn-Phong highlight
// from light 0, fogged like the fixed-function bodies around it.
#version 120

// The scene's fog: -1 off, 0 linear, 1 exponential, 2 squared exponential. Without the uniform
// (a scene without atmospherics) there is no fog.
uniform int osg_FogUsage = -1;

varying vec3 eyeNormal;
varying vec3 eyePosition;

// How much of the surface's own colour is left at this fragment's distance (1 without fog).
float FogFactor() {
  float distance = abs(eyePosition.z);
  float f = 1.0;
  if (osg_FogUsage == 0) {
    f = (gl_Fog.end - distance) * gl_Fog.scale;
  } else if (osg_FogUsage == 1) {
    f = exp(-gl_Fog.density * distance);
  } else if (osg_FogUsage == 2) {
    float d = gl_Fog.density * distance;
    f = exp(-d * d);
  }
  return clamp(f, 0.0, 1.0);
}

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
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, clamp(color, 0.0, 1.0), FogFactor()),
                      gl_FrontMaterial.diffuse.a);
}
