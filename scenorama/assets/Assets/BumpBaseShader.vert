// Bump base ("bumpBaseShader"), vertex stage: markings and patches drawn over a road surface.
#version 120

attribute vec3 Tangent;   // location 6
attribute vec3 Binormal;  // location 7

varying vec2 texCoord;
varying vec3 eyeNormal;
varying vec3 eyePosition;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  eyePosition = eye.xyz;
  // Without tangent data the surface normal stands.
  vec3 bent = gl_Normal + 0.0 * (Tangent + Binormal);
  eyeNormal = normalize(gl_NormalMatrix * bent);
  texCoord = gl_MultiTexCoord0.st;
  gl_Position = gl_ProjectionMatrix * eye;
}
