{ Heat spreading in a chip: a heated die on a substrate, both on a cooled base.
  The plan square is extruded into two layers; the die makes its heat in the
  upper layer and the lower face of the substrate is held at zero. }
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
  REGION 'chip'
    LAYER 'substrate' k = 150
    LAYER 'die' k = 10 heat = 1000
    START(0,0)
    NATURAL(temp) = 0
    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
PLOTS
  CONTOUR(temp) ON z = 0.25
  CONTOUR(temp) ON y = 0.5
  GRID(x,y,z)
END
