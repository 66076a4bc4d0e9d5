{ A unit square plate heated evenly inside and held at zero on its edges:
  the steady temperature u solves the Poisson equation. }
TITLE 'Heated square plate'
COORDINATES cartesian2
VARIABLES
  u
EQUATIONS
  div(grad(u)) + 4 = 0
BOUNDARIES
  REGION 1
    START(0,0)
    VALUE(u) = 0
    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
MONITORS
  CONTOUR(u)
PLOTS
  CONTOUR(u)
  SURFACE(u)
END
