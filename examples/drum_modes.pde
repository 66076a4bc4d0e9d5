{ The first vibration modes of a circular drum skin held at its rim: the
  eigenvalues lambda of the Helmholtz equation and the shapes that go with them. }
TITLE 'Vibration modes of a drum'
COORDINATES cartesian2
SELECT
  MODES = 4
VARIABLES
  u
EQUATIONS
  div(grad(u)) + lambda*u = 0
BOUNDARIES
  REGION 'skin'
    START(1,0)
    VALUE(u) = 0
    ARC(CENTER=0,0) ANGLE=360
MONITORS
  CONTOUR(u)
PLOTS
  CONTOUR(u) EPS
  SURFACE(u) EPS
  SUMMARY
    REPORT lambda
END
