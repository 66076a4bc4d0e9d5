{ Heat spreading in a chip: a small heated die sits in the middle of a wider
  substrate on a cooled base. The plan is extruded into two layers: the lower
  one is substrate everywhere, the upper one holds the die over its own
  footprint and is empty around it. The die's heat spreads sideways through
  the substrate to the base, which is held at zero; every other face is
  insulated. }
TITLE 'Heat spreading in a layered chip'
COORDINATES cartesian3
VARIABLES
  temp
DEFINITIONS
  k = 1
  heat = 0
EQUATIONS
  div(k*grad(temp)) + heat = 0
EXTRUSION
  SURFACE 'base' z = 0
  LAYER 'substrate'
  SURFACE 'joint' z = 0.2
  LAYER 'die'
  SURFACE 'lid' z = 0.3
BOUNDARIES
  SURFACE 'base' VALUE(temp) = 0
  SURFACE 'lid' NATURAL(temp) = 0
  REGION 'plate'
    LAYER 'substrate' k = 150
    LAYER 'die' VOID
    START(0,0)
    NATURAL(temp) = 0
    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
  REGION 'chip'
    LAYER 'substrate' k = 150
    LAYER 'die' k = 10 heat = 1000
    START(0.35,0.35)
    LINE TO (0.65,0.35) TO (0.65,0.65) TO (0.35,0.65) TO CLOSE
PLOTS
  CONTOUR(temp) ON z = 0.25
  CONTOUR(temp) ON z = 0.1
  CONTOUR(temp) ON y = 0.5
  GRID(x,y,z)
END
