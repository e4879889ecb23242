// Road surface ("streetShader"), vertex stage. Texture unit 0 carries the road's coordinates:
// s across the road, t along it.
#version 120

attribute vec4 SecondaryColor;  // bound to location 4 by the road set-up; unused arrays read 0

varying vec2 roadCoord;
varying vec3 eyeNormal;
varying vec3 eyePosition;
varying float tint;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  eyePosition = eye.xyz;
  eyeNormal = normalize(gl_NormalMatrix * gl_Normal);
  roadCoord = gl_MultiTexCoord0.st;
  tint = SecondaryColor.r;
  gl_Position = gl_ProjectionMatrix * eye;
}
