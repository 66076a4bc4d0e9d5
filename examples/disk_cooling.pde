{ A hot disk cools through its rim: the temperature u starts at 100 everywhere
  and the rim loses heat to surroundings at zero in proportion to its own
  temperature. }
TITLE 'Cooling of a hot disk'
COORDINATES cartesian2
VARIABLES
  u
DEFINITIONS
  outer = 1
  diffusivity = 0.1
  loss = 2                      ! heat transfer coefficient of the rim
INITIAL VALUES
  u = 100
EQUATIONS
  diffusivity*div(grad(u)) = dt(u)    ! the flux diffusivity*grad(u) is what NATURAL(u) gives
BOUNDARIES
  REGION 'disk'
    START(outer,0)
    NATURAL(u) = -loss*u
    ARC(CENTER=0,0) ANGLE=360
TIME 0 TO 5
MONITORS
  FOR CYCLE = 10
    CONTOUR(u)
PLOTS
  FOR t = 0.5, 1 BY 1 TO 5
    CONTOUR(u) EPS
    ELEVATION(u) FROM (-outer,0) TO (outer,0) EPS
HISTORIES
  HISTORY(u) AT (0,0) (outer/2,0) EPS
END
