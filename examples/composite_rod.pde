{ Steady heat flow along a rod of copper joined to steel: the hot end is held
  at 100, the cold end at 20; the joint carries the same flux on both sides. }
TITLE 'Heat flow through a composite rod'
COORDINATES cartesian1
VARIABLES
  temp
DEFINITIONS
  k = 1
  joint = 0.4
  length = 1
EQUATIONS
  div(k*grad(temp)) = 0
BOUNDARIES
  REGION 'copper'
    k = 380
    START(0) POINT VALUE(temp) = 100
    LINE TO (joint)
  REGION 'steel'
    k = 50
    START(joint)
    LINE TO (length) POINT VALUE(temp) = 20
PLOTS
  ELEVATION(temp) FROM (0) TO (length) EPS
  ELEVATION(-k*dx(temp)) FROM (0) TO (length) EPS
END
