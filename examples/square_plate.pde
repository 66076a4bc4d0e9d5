{ A unit square plate heated evenly inside and held at zero on its edges:
  the steady temperature u solves the Poisson equation. The summary page
  reports the centre temperature, 4 x 0.0736713533 = 0.294685413, and the
  heat content, the integral of u, 4 x 0.0351442 = 0.140577. }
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
PLOTS
  SUMMARY PRINT EPS
    REPORT(VAL(u, 0.5, 0.5)) AS "Centre"
    REPORT(INTEGRAL(u)) AS "Heat content"
END
