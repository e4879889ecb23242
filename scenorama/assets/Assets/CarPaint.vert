// Vehicle paint ("CarPaint", named by models), vertex stage.
#version 120

varying vec3 eyeNormal;
varying vec3 eyePosition;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  eyePosition = eye.xyz;
  eyeNormal = normalize(gl_NormalMatrix * gl_Normal);
  gl_Position = gl_ProjectionMatrix * eye;
}
