{ Steady conduction through an L-shaped bracket whose conductivity rises with
  temperature, so that the heat equation is nonlinear in the temperature.
  The foot of the bracket is held at zero, the end of the upright arm at 10;
  the other sides are insulated. }
TITLE 'Nonlinear conduction in an L-shaped bracket'
COORDINATES cartesian2
VARIABLES
  temp
SELECT
  ERRLIM = 1e-4
  NEWTON = 60
DEFINITIONS
  arm = 2                       ! length of each arm
  width = 0.5                   ! width of each arm
  k = 1 + 0.5*temp^2            ! conductivity
  flux = -k*grad(temp)
EQUATIONS
  div(k*grad(temp)) = 0
BOUNDARIES
  REGION 'bracket'
    START(0,0)
    VALUE(temp) = 0
    LINE TO (arm,0)
    NATURAL(temp) = 0
    LINE TO (arm,width) TO (width,width) TO (width,arm)
    VALUE(temp) = 10
    LINE TO (0,arm)
    NATURAL(temp) = 0
    LINE TO CLOSE
PLOTS
  CONTOUR(temp) EPS
  VECTOR(flux) EPS
  ELEVATION(temp) FROM (width/2, 0) TO (width/2, arm) EPS
  SURFACE(temp) VIEWANGLE(30, 40) EPS
END
