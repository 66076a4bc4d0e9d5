// The operator table of expression trees: one row per operator code, 0 to 211, with
// its leaf count, operator group, commutative flag, name (OpName), display name used
// in messages (TrapName) and the symbol of the descriptor-notation printer. The codes
// (namespace ops), the value, RHS and group classes, the integral weight kinds and the
// node flag bits live here too; every part of the expression code names operators by
// these codes. Names follow the operator names, with the leading "%" of the three
// eigenvalue operators dropped (ops::Rlambda is "%Rlambda").
#pragma once

#include <cstdint>

// Operator groups (a node's `group`).
enum OpGroup : uint8_t {
    // Rows 0 to 69 carry this group, all with 0 leaves. The enumerator values double as indexes
    // into kGroupNames in tree_ops.cpp, so a group that is added or moved here needs its name at
    // the same position there, with "BADGROUP" kept last.
    leafops = 0,     // no leaves: constants, coordinates, variables, parameters, reductions
    // The negation and the one-argument functions fill codes 70 to 112. The array indexers
    // varrayix, garrayix and arrayix belong here with their one leaf, while matrixix has two
    // leaves and therefore stands in binops.
    unops = 1,       // one leaf: functions, powers with an integer exponent, indexers
    // Codes 113 to 137, each with exactly two leaves. Eight of the nine commutative rows are in
    // this group: addop, mulop, minop, maxop, equop, neqop, logor and logand. The ninth, vdot, is
    // in vectorops.
    binops = 2,      // two leaves: arithmetic, comparisons, logic, two-argument functions
    integrops = 3,   // one leaf: volume and boundary integrals
    derivops = 4,    // one leaf: derivative, divergence, gradient, curl, Laplacian
    // The leaf count varies within this group, so it has to be read from the row and not inferred
    // from the group: complex0 has none, realpart has one, complexval has two.
    complexops = 5,
    // Leaf counts run from 0 (nullvector, unormop) to 3 (vector, tensor). Only vdot is flagged
    // commutative; vcross is not, since swapping the operands of a cross product changes its sign.
    vectorops = 6,
    // Leaf counts run from 0 to 3 here as well. The lastop row is in this group with 0 leaves, so
    // a look-up with an illegal code reports weirdops and not "BADGROUP".
    weirdops = 7,    // conditionals, points, calls, sums, subexpressions, splines, ...
};

// Bit 1 of the commutative column.
constexpr uint8_t kCommutes = 1;

// X(code, identifier, leaves, group, commute, OpName, TrapName, PrintSymbol)
// Keep the rows in code order: the enum below and TreeOpTable are both built from them.
#define CALYDOR_TREE_OPERATORS(X) \
    X(  0, undef,      0, leafops,    0, "undef",       "Undefined",              "???") \
    X(  1, realzero,   0, leafops,    0, "realzero",    "Real Zero",              "0") \
    X(  2, realval,    0, leafops,    0, "realval",     "Real Value",             " ") \
    X(  3, coordop,    0, leafops,    0, "coordop",     "Coordinate",             " ") \
    X(  4, varble,     0, leafops,    0, "varble",      "Variable",               " ") \
    X(  5, vardot,     0, leafops,    0, "vardot",      "dt(variable)",           " ") \
    X(  6, oldvarble,  0, leafops,    0, "oldvarble",   "Old Variable",           " ") \
    X(  7, varpower,   0, leafops,    0, "varpower",    "Power Component",        " ") \
    X(  8, globalvar,  0, leafops,    0, "globalvar",   "Global",                 " ") \
    X(  9, globaldot,  0, leafops,    0, "globaldot",   "dt(global)",             " ") \
    X( 10, jump,       0, leafops,    0, "jump",        "jump(variable)",         " ") \
    X( 11, varrayref,  0, leafops,    0, "varrayref",   "Array Variable Ref",     " ") \
    X( 12, garrayref,  0, leafops,    0, "garrayref",   "Array Global Ref",       " ") \
    X( 13, arrayref,   0, leafops,    0, "arrayref",    "Array Reference",        " ") \
    X( 14, matrixref,  0, leafops,    0, "matrixref",   "Matrix Reference",       " ") \
    X( 15, farrayref,  0, leafops,    0, "farrayref",   "Func Array Reference",   " ") \
    X( 16, param,      0, leafops,    0, "param",       "Parameter",              " ") \
    X( 17, stageparam, 0, leafops,    0, "stageparam",  "Staged Param",           " ") \
    X( 18, stageval,   0, leafops,    0, "stageval",    "Staged Value",           "Stage#") \
    X( 19, fargop,     0, leafops,    0, "fargop",      "Function arg",           " ") \
    X( 20, voljac,     0, leafops,    0, "voljac",      "Vol Jacobian",           "VolJ") \
    X( 21, Rlambda,    0, leafops,    0, "%Rlambda",    "Real Eigenvalue",        "RLambda") \
    X( 22, Ilambda,    0, leafops,    0, "%Ilambda",    "Imag Eigenvalue",        "ILambda") \
    X( 23, Lambda,     0, leafops,    0, "%Lambda",     "Eigenvalue",             "Lambda") \
    X( 24, mode,       0, leafops,    0, "mode",        "Mode",                   "Mode#") \
    X( 25, febasis,    0, leafops,    0, "febasis",     "FEM basis",              "Beta") \
    X( 26, treestring, 0, leafops,    0, "treestring",  "String Ref",             "String") \
    X( 27, tableval,   0, leafops,    0, "tableval",    "Table Value",            "Table") \
    X( 28, tablentry,  0, leafops,    0, "tablentry",   "Table Entry",            "Table") \
    X( 29, xferval,    0, leafops,    0, "xferval",     "Transfer Value",         "Xfer") \
    X( 30, fitfun,     0, leafops,    0, "fitfun",      "Fit()",                  "Fit") \
    X( 31, resolfun,   0, leafops,    0, "resolfun",    "Resolve()",              "Resolve") \
    X( 32, SAVE,       0, leafops,    0, "SAVE",        "Save()",                 "Save") \
    X( 33, LUMP,       0, leafops,    0, "LUMP",        "Lump()",                 "Lump") \
    X( 34, partfun,    0, leafops,    0, "partfun",     "Parts()",                "Parts") \
    X( 35, globalmin,  0, leafops,    0, "globalmin",   "GlobalMin",              "Gmin") \
    X( 36, globalmax,  0, leafops,    0, "globalmax",   "GlobalMax",              "Gmax") \
    X( 37, gminspot,   0, leafops,    0, "gminspot",    "MIN Location",           "GminX") \
    X( 38, gmaxspot,   0, leafops,    0, "gmaxspot",    "MAX Location",           "GmaxX") \
    X( 39, timemin,    0, leafops,    0, "timemin",     "TimeMin",                "Tmin") \
    X( 40, timemax,    0, leafops,    0, "timemax",     "TimeMax",                "Tmax") \
    X( 41, tminspot,   0, leafops,    0, "tminspot",    "MIN Time",               "TMinX") \
    X( 42, tmaxspot,   0, leafops,    0, "tmaxspot",    "MAX Time",               "TMaxX") \
    X( 43, areaint,    0, leafops,    0, "areaint",     "Area Integral",          "Aintegral") \
    X( 44, volint,     0, leafops,    0, "volint",      "Volume Integral",        "Vintegral") \
    X( 45, surfint,    0, leafops,    0, "surfint",     "Surface Integral",       "Sintegral") \
    X( 46, bdryint,    0, leafops,    0, "bdryint",     "Boundary Integal",       "Bintegral") \
    X( 47, timeint,    0, leafops,    0, "timeint",     "Time Integral",          "Tintegral") \
    X( 48, jelem,      0, leafops,    0, "jelem",       "Jacobian Element",       "Jac") \
    X( 49, deltat,     0, leafops,    0, "deltat",      "Deltat",                 "Dt") \
    X( 50, dotwate,    0, leafops,    0, "dotwate",     "DotWate",                "W/Dt") \
    X( 51, valop,      0, leafops,    0, "valop",       "VAL",                    "Val") \
    X( 52, sumvar,     0, leafops,    0, "sumvar",      "Sum Variable",           "SumVar") \
    X( 53, scalesize,  0, leafops,    0, "scalesize",   "Feature Size",           "Scale") \
    X( 54, cellsize,   0, leafops,    0, "cellsize",    "Cell Size",              "Csize") \
    X( 55, celldx2,    0, leafops,    0, "celldx2",     "Cell XSize",             "Cdx2") \
    X( 56, celldy2,    0, leafops,    0, "celldy2",     "Cell YSize",             "Cdy2") \
    X( 57, celldz2,    0, leafops,    0, "celldz2",     "Cell ZSize",             "Cdz2") \
    X( 58, errorval,   0, leafops,    0, "errorval",    "Cell Error",             "Xerror") \
    X( 59, unormx,     0, leafops,    0, "unormx",      "Unormal.x",              "Nx") \
    X( 60, unormy,     0, leafops,    0, "unormy",      "Unormal.y",              "Ny") \
    X( 61, unormz,     0, leafops,    0, "unormz",      "Unormal.z",              "Nz") \
    X( 62, utanx,      0, leafops,    0, "utanx",       "Utangent.x",             "Tx") \
    X( 63, utany,      0, leafops,    0, "utany",       "Utangent.y",             "Ty") \
    X( 64, utanz,      0, leafops,    0, "utanz",       "Utangent.z",             "Tz") \
    X( 65, timerror,   0, leafops,    0, "timerror",    "Time Error",             "Terror") \
    X( 66, unitx,      0, leafops,    0, "unitx",       "UnitX",                  "UnitX") \
    X( 67, unity,      0, leafops,    0, "unity",       "UnitY",                  "UnitY") \
    X( 68, unitz,      0, leafops,    0, "unitz",       "UnitZ",                  "UnitZ") \
    X( 69, Edgedistop, 0, leafops,    0, "Edgedistop",  "Edge Distance",          "EDist") \
    X( 70, negateop,   1, unops,      0, "negateop",    "Negate",                 "-") \
    X( 71, intpower,   1, unops,      0, "intpower",    "int Power",              "^") \
    X( 72, square,     1, unops,      0, "square",      "Square",                 "Sqr") \
    X( 73, sqrt,       1, unops,      0, "sqrt",        "Sqrt",                   "Sqrt") \
    X( 74, round,      1, unops,      0, "round",       "Round",                  "Rnd") \
    X( 75, abs,        1, unops,      0, "abs",         "Abs",                    "Abs") \
    X( 76, asinop,     1, unops,      0, "asinop",      "Asin",                   "Asin") \
    X( 77, acosop,     1, unops,      0, "acosop",      "Acos",                   "Acos") \
    X( 78, atanop,     1, unops,      0, "atanop",      "Atan",                   "Atan") \
    X( 79, sinop,      1, unops,      0, "sinop",       "Sin",                    "Sin") \
    X( 80, cosop,      1, unops,      0, "cosop",       "Cos",                    "Cos") \
    X( 81, tanop,      1, unops,      0, "tanop",       "Tan",                    "Tan") \
    X( 82, cotop,      1, unops,      0, "cotop",       "Cot",                    "Cot") \
    X( 83, sinhop,     1, unops,      0, "sinhop",      "Sinh",                   "Sinh") \
    X( 84, coshop,     1, unops,      0, "coshop",      "Cosh",                   "Cosh") \
    X( 85, tanhop,     1, unops,      0, "tanhop",      "Tanh",                   "Tanh") \
    X( 86, sechop,     1, unops,      0, "sechop",      "Sech",                   "Sech") \
    X( 87, cothhop,    1, unops,      0, "cothhop",     "Coth",                   "Coth") \
    X( 88, cschop,     1, unops,      0, "cschop",      "Csch",                   "Csch") \
    X( 89, besjop,     1, unops,      0, "besjop",      "Bessel J",               "BesJ") \
    X( 90, besyop,     1, unops,      0, "besyop",      "Bessel Y",               "BesY") \
    X( 91, besiop,     1, unops,      0, "besiop",      "Bessel I",               "BesI") \
    X( 92, beskop,     1, unops,      0, "beskop",      "Bessel K",               "BesK") \
    X( 93, erfcop,     1, unops,      0, "erfcop",      "Erfc",                   "Erfc") \
    X( 94, erfop,      1, unops,      0, "erfop",       "Erf",                    "Erf") \
    X( 95, expop,      1, unops,      0, "expop",       "Exp",                    "Exp") \
    X( 96, log10op,    1, unops,      0, "log10op",     "Log10",                  "Log10") \
    X( 97, logop,      1, unops,      0, "logop",       "Ln",                     "Ln") \
    X( 98, recipop,    1, unops,      0, "recipop",     "Reciprocal",             "1/") \
    X( 99, signop,     1, unops,      0, "signop",      "Sign",                   "Sign") \
    X(100, ustepf,     1, unops,      0, "ustepf",      "Ustep",                  "Ustep") \
    X(101, upfactor,   1, unops,      0, "upfactor",    "Upwind Factor",          "UP") \
    X(102, lognot,     1, unops,      0, "lognot",      "Logical NOT",            "!") \
    X(103, passive,    1, unops,      0, "passive",     "Passive",                "Passive") \
    X(104, gamma,      1, unops,      0, "gamma",       "Gamma",                  "Gamma") \
    X(105, eifun,      1, unops,      0, "eifun",       "Expint",                 "EI") \
    X(106, expint,     1, unops,      0, "expint",      "Expint",                 "Eint") \
    X(107, randomf,    1, unops,      0, "randomf",     "Random",                 "Random") \
    X(108, varrayix,   1, unops,      0, "varrayix",    "Array Variable Indexer", " ") \
    X(109, garrayix,   1, unops,      0, "garrayix",    "Array Global Indexer",   " ") \
    X(110, arrayix,    1, unops,      0, "arrayix",     "Array Indexer",          " ") \
    X(111, transposop, 1, unops,      0, "transposop",  "Transpose",              "Transpose") \
    X(112, invertop,   1, unops,      0, "invertop",    "Inverse",                "Inverse") \
    X(113, addop,      2, binops,     1, "addop",       "Add",                    "+") \
    X(114, subop,      2, binops,     0, "subop",       "Subtract",               "-") \
    X(115, mulop,      2, binops,     1, "mulop",       "Multiply",               "*") \
    X(116, divop,      2, binops,     0, "divop",       "Divide",                 "/") \
    X(117, modop,      2, binops,     0, "modop",       "Mod",                    "Mod") \
    X(118, powerop,    2, binops,     0, "powerop",     "Power",                  "^") \
    X(119, muladdop,   2, binops,     0, "muladdop",    "Dot Product",            "Dot") \
    X(120, mulmulop,   2, binops,     0, "mulmulop",    "Matrix Multiply",        "**") \
    X(121, divdivop,   2, binops,     0, "divdivop",    "Matrix Inverse",         "//") \
    X(122, atan2op,    2, binops,     0, "atan2op",     "Atan2",                  "Atan2") \
    X(123, atan2piop,  2, binops,     0, "atan2piop",   "Atan2pi",                "Atan2pi") \
    X(124, minop,      2, binops,     1, "minop",       "MIN",                    "Min") \
    X(125, maxop,      2, binops,     1, "maxop",       "MAX",                    "Max") \
    X(126, urampf,     2, binops,     0, "urampf",      "Uramp",                  "Uramp") \
    X(127, upulsef,    2, binops,     0, "upulsef",     "Upulse",                 "Upulse") \
    X(128, ltnop,      2, binops,     0, "ltnop",       "Less",                   "<") \
    X(129, leqop,      2, binops,     0, "leqop",       "Less",                   "<=") \
    X(130, equop,      2, binops,     1, "equop",       "Equal",                  "==") \
    X(131, neqop,      2, binops,     1, "neqop",       "Not Equal",              "!=") \
    X(132, geqop,      2, binops,     0, "geqop",       "Greater",                ">=") \
    X(133, gtrop,      2, binops,     0, "gtrop",       "Greater",                ">") \
    X(134, logor,      2, binops,     1, "logor",       "Or",                     "|") \
    X(135, logand,     2, binops,     1, "logand",      "And",                    "&") \
    X(136, gammai,     2, binops,     0, "gammai",      "Gamma",                  "Gamma") \
    X(137, matrixix,   2, binops,     0, "matrixix",    "Matrix Index",           " ") \
    X(138, integral,   1, integrops,  0, "integral",    "Integral",               " ") \
    X(139, bintegral,  1, integrops,  0, "bintegral",   "Bintegral",              " ") \
    X(140, deriv,      1, derivops,   0, "deriv",       "Derivative",             " ") \
    X(141, vdiv,       1, derivops,   0, "vdiv",        "Divergence",             "DIV") \
    X(142, grad,       1, derivops,   0, "grad",        "Gradient",               "GRAD") \
    X(143, vcurl,      1, derivops,   0, "vcurl",       "Curl",                   "CURL") \
    X(144, del2,       1, derivops,   0, "del2",        "Del2",                   "Del2") \
    X(145, complex0,   0, complexops, 0, "complex0",    "Complex Zero",           " ") \
    X(146, complexval, 2, complexops, 0, "complexval",  "Complex Value",          "Complex") \
    X(147, realpart,   1, complexops, 0, "realpart",    "Real()",                 "Real") \
    X(148, imagpart,   1, complexops, 0, "imagpart",    "Imag()",                 "Imag") \
    X(149, cexpop,     1, complexops, 0, "cexpop",      "Cexp()",                 "Cexp") \
    X(150, cexpop2,    2, complexops, 0, "cexpop2",     "Cexp2()",                "Cexp2") \
    X(151, cargop,     1, complexops, 0, "cargop",      "Carg()",                 "Carg") \
    X(152, cargop2,    2, complexops, 0, "cargop2",     "Carg2()",                "Carg") \
    X(153, conjg,      1, complexops, 0, "conjg",       "Conj()",                 "Conj") \
    X(154, clogop,     1, complexops, 0, "clogop",      "Clog()",                 "Clog") \
    X(155, clog2,      2, complexops, 0, "clog2",       "Clog2()",                "Clog") \
    X(156, cabsop,     1, complexops, 0, "cabsop",      "Cabs()",                 "Cabs") \
    X(157, cabs2,      2, complexops, 0, "cabs2",       "Cabs2()",                "Cabs") \
    X(158, csqrtop,    1, complexops, 0, "csqrtop",     "Csqrt()",                "Csqrt") \
    X(159, csqrtop2,   2, complexops, 0, "csqrtop2",    "Csqrt2()",               "Csqrt") \
    X(160, nullvector, 0, vectorops,  0, "nullvector",  "NULL Vector",            " ") \
    X(161, vector,     3, vectorops,  0, "vector",      "Vector",                 " ") \
    X(162, vdot,       2, vectorops,  1, "vdot",        "Dot",                    "<.>") \
    X(163, vcross,     2, vectorops,  0, "vcross",      "Cross",                  "<x>") \
    X(164, vmul,       2, vectorops,  0, "vmul",        "Vmul",                   "<*>") \
    X(165, vecleng,    1, vectorops,  0, "vecleng",     "Length()",               "Length") \
    X(166, vecleng2,   1, vectorops,  0, "vecleng2",    "Length2()",              "Length2") \
    X(167, vxcomp,     1, vectorops,  0, "vxcomp",      "Xcomp()",                "Xcomp") \
    X(168, vycomp,     1, vectorops,  0, "vycomp",      "Ycomp()",                "Ycomp") \
    X(169, vzcomp,     1, vectorops,  0, "vzcomp",      "Zcomp()",                "Zcomp") \
    X(170, vncomp,     1, vectorops,  0, "vncomp",      "Normal()",               "Normal") \
    X(171, vtcomp,     1, vectorops,  0, "vtcomp",      "Tangential()",           " ") \
    X(172, unormop,    0, vectorops,  0, "unormop",     "Unit Normal()",          " ") \
    X(173, tensor,     3, vectorops,  0, "tensor",      "Tensor",                 "Tensor") \
    X(174, txxcomp,    1, vectorops,  0, "txxcomp",     "XXcomp()",               "TXX") \
    X(175, txycomp,    1, vectorops,  0, "txycomp",     "XYcomp()",               "TXY") \
    X(176, txzcomp,    1, vectorops,  0, "txzcomp",     "XZcomp()",               "TXZ") \
    X(177, tyxcomp,    1, vectorops,  0, "tyxcomp",     "YXcomp()",               "TYX") \
    X(178, tyycomp,    1, vectorops,  0, "tyycomp",     "YYcomp()",               "TYY") \
    X(179, tyzcomp,    1, vectorops,  0, "tyzcomp",     "YZcomp()",               "TYZ") \
    X(180, tzxcomp,    1, vectorops,  0, "tzxcomp",     "ZXcomp()",               "TZX") \
    X(181, tzycomp,    1, vectorops,  0, "tzycomp",     "ZYcomp()",               "TZY") \
    X(182, tzzcomp,    1, vectorops,  0, "tzzcomp",     "ZZcomp()",               "TZZ") \
    X(183, ifthen,     3, weirdops,   0, "ifthen",      "If",                     " ") \
    X(184, swageif,    3, weirdops,   0, "swageif",     "Swage",                  "Swage") \
    X(185, rampif,     3, weirdops,   0, "rampif",      "Ramp",                   "Ramp") \
    X(186, fuzzop,     1, weirdops,   0, "fuzzop",      "Fuzz",                   "Fuzz") \
    X(187, fuzzdif,    2, weirdops,   0, "fuzzdif",     "D(Fuzz)",                "fuzzdif") \
    X(188, floorop,    3, weirdops,   0, "floorop",     "Floor",                  "Floor") \
    X(189, ceilop,     3, weirdops,   0, "ceilop",      "Ceiling",                "Ceiling") \
    X(190, pointvec,   3, weirdops,   0, "pointvec",    "Point Vector",           "Point") \
    X(191, pointval,   3, weirdops,   0, "pointval",    "Point Coord",            "Point") \
    X(192, movepoint,  0, weirdops,   0, "movepoint",   "Movable Point",          "Point") \
    X(193, nodexyz,    1, weirdops,   0, "nodexyz",     "Node Coord",             "Node") \
    X(194, function,   1, weirdops,   0, "function",    "Function Call",          "Call") \
    X(195, argchain,   2, weirdops,   0, "argchain",    "Argument Chain",         "Arg") \
    X(196, sumop,      3, weirdops,   0, "sumop",       "Sum()",                  "Sum") \
    X(197, evalop,     2, weirdops,   0, "evalop",      "Eval()",                 "Eval") \
    X(198, subdef,     1, weirdops,   0, "subdef",      "CSE Define",             "CSEDef") \
    X(199, subref,     0, weirdops,   0, "subref",      "CSE Reference",          "CSERef") \
    X(200, kkkrhs,     2, weirdops,   0, "kkkrhs",      "Segregate RHS",          "RHS") \
    X(201, kkktime,    2, weirdops,   0, "kkktime",     "Segregate Time",         "Time") \
    X(202, kkkord,     3, weirdops,   0, "kkkord",      "Segregate Order",        "Order") \
    X(203, kkkxyz,     3, weirdops,   0, "kkkxyz",      "Segregate Coord",        "Coord") \
    X(204, cubicf,     0, weirdops,   0, "cubicf",      "Spline surf func",       "Spline") \
    X(205, cubicg,     0, weirdops,   0, "cubicg",      "Spline surf grad",       "SplineGrad") \
    X(206, cylspec,    3, weirdops,   0, "cylspec",     "Cylinder data",          "CYL") \
    X(207, Frontop,    0, weirdops,   0, "Frontop",     "Front data",             "FRONT") \
    X(208, bxposop,    1, weirdops,   0, "bxposop",     "Xboundary",              "Xboundary") \
    X(209, byposop,    1, weirdops,   0, "byposop",     "Yboundary",              "Yboundary") \
    X(210, bzposop,    1, weirdops,   0, "bzposop",     "Zboundary",              "Zboundary") \
    X(211, lastop,     0, weirdops,   0, "lastop",      "Illegal op",             "!@#$%")

namespace ops {
// The namespace keeps enumerators such as sqrt, round, abs and gamma apart from the math library
// functions of the same names, so write them qualified, as in ops::sqrt. With uint8_t underneath,
// a code fits in one byte, which leaves room for codes up to 255.
enum Code : uint8_t {
// Each enumerator takes its value from the row's first column and not from its position: the
// second row expands to "realzero = 1,". Moving a row therefore leaves the enum unchanged but
// shifts TreeOpTable, which is indexed by position; the check in tree_op_detail exists for that
// case.
#define CALYDOR_TREE_OP_CODE(code, id, leaves, group, commute, name, trap, symbol) id = code,
    CALYDOR_TREE_OPERATORS(CALYDOR_TREE_OP_CODE)
#undef CALYDOR_TREE_OP_CODE
};
// Codes above this one are illegal: every table look-up clamps them to lastop.
constexpr int kLastLegal = 210;
}  // namespace ops

// An aggregate filled by position from CALYDOR_TREE_OP_ROW, so the field order must match the
// order of the values in that macro. Commute and Leaves are both small integers, and swapping them
// in one place only would still compile. The strings are literals that live as long as the
// program; nobody frees them.
struct TreeOpRow {
    // Between 0 and 3. For leafops, unops, binops, integrops and derivops the group fixes the
    // number; for the other three groups this field is the only source.
    uint8_t Leaves;
    // An OpGroup value held as a plain byte. group_name() turns it into text, for example 2 into
    // "binops".
    uint8_t Group;
    // Holds 0 or 1 in the present rows. It is tested through the kCommutes mask in op_commutes(),
    // so further bits could be given a meaning without disturbing that test.
    uint8_t Commute;           // bit 1: commutative
    // Equal to the enumerator's spelling except for the three eigenvalue operators, which carry a
    // leading "%" here. Pass it to printf-style functions as an argument, never as the format,
    // because the "%" would be taken for a conversion.
    const char* OpName;        // up to 15 characters
    // Not unique, so it can't be mapped back to a code: ltnop and leqop both read "Less", geqop
    // and gtrop both "Greater", eifun and expint both "Expint", gamma and gammai both "Gamma".
    const char* TrapName;      // up to 32 characters: the operator in messages
    // A single blank, not null or empty, stands in rows that have no symbol of their own. Symbols
    // repeat between operators: "-" belongs to negateop and subop, "^" to intpower and powerop, so
    // the leaf count or the code is needed to tell them apart.
    const char* PrintSymbol;   // up to 17 characters: the descriptor-notation symbol
};

// The row's position is its code: the macro drops the code and identifier columns, and nothing in
// a row says which operator it describes. As an inline variable the table is one object shared by
// all translation units that include the header, and as a constexpr it can be read at compile
// time, which the checks below rely on.
inline constexpr TreeOpRow TreeOpTable[] = {
#define CALYDOR_TREE_OP_ROW(code, id, leaves, group, commute, name, trap, symbol) \
    {leaves, group, commute, name, trap, symbol},
    CALYDOR_TREE_OPERATORS(CALYDOR_TREE_OP_ROW)
#undef CALYDOR_TREE_OP_ROW
};
// Counted from the table itself, so it follows the row list without being edited. The array bound
// is likewise deduced from the rows.
constexpr int kTreeOpCount = sizeof(TreeOpTable) / sizeof(TreeOpTable[0]);
// A new operator must go before lastop, which moves up by one, and the 212 here must be raised
// with it. kLastLegal is a separate literal that this check doesn't compare. If a new operator
// took 211 and lastop became 212 while kLastLegal stayed at 210, tree_op_row(211) would still
// return the lastop row.
static_assert(kTreeOpCount == 212 && ops::lastop == kTreeOpCount - 1);

namespace tree_op_detail {
// The first column of the operator list, in the order in which the rows are written. TreeOpTable
// doesn't keep the codes, so this second expansion of the same list is what lets the compiler
// compare a row's position with its code.
inline constexpr int kCodes[] = {
#define CALYDOR_TREE_OP_NUMBER(code, id, leaves, group, commute, name, trap, symbol) code,
    CALYDOR_TREE_OPERATORS(CALYDOR_TREE_OP_NUMBER)
#undef CALYDOR_TREE_OP_NUMBER
};
// Compares each written code with its position. If the addop and subop rows were swapped,
// kCodes[113] would be 114 and the result false; without the check, ops::addop would still be 113
// but TreeOpTable[113] would describe subtraction.
constexpr bool rows_in_code_order() {
    // The bound comes from TreeOpTable while the loop reads kCodes. That is valid because both
    // arrays are expanded from the same list and so have the same length.
    for (int i = 0; i < kTreeOpCount; ++i)
        if (kCodes[i] != i) return false;
    // Reached only when position i holds code i throughout, which also rules out gaps and
    // duplicates. With code 5 written twice in a row, position 6 would hold 5 and the loop would
    // have returned false.
    return true;
}
// Evaluated by the compiler wherever the header is included, so a misplaced row stops the build
// and costs nothing at run time.
static_assert(rows_in_code_order(), "operator rows must stand in code order");
}  // namespace tree_op_detail

// The row of a code; codes above 210 give the lastop row.
constexpr const TreeOpRow& tree_op_row(int code) {
    // The parameter is an int so that a bad value arrives unwrapped: 300 forced into a byte would
    // become 44 and pass for volint, while here it exceeds 210 and gives lastop. Negative codes go
    // the same way. The result refers to the static table, so it is never null and may be kept for
    // the life of the program.
    return TreeOpTable[code > ops::kLastLegal || code < 0 ? ops::lastop : code];
}
// Operator code as stored in a node: codes above 210 become lastop.
constexpr uint8_t clamp_op(int code) {
    // The range test comes before the cast, and the order matters: 300 becomes 211 and not 44, and
    // -1 becomes 211 and not 255. Clamping twice changes nothing, since 211 maps to itself. Keep
    // the condition identical to the one in tree_op_row(), so that a stored code and the raw code
    // it came from select the same row.
    return static_cast<uint8_t>(code > ops::kLastLegal || code < 0 ? ops::lastop : code);
}
// Gives "lastop" for an illegal code, so callers can print the result without a range or null
// check.
inline const char* op_name(int code) { return tree_op_row(code).OpName; }
// Gives "Illegal op" for a code outside 0 to 210, whereas code 0 is a legal row of its own and
// reads "Undefined".
inline const char* trap_name(int code) { return tree_op_row(code).TrapName; }
// The lastop symbol "!@#$%" contains a percent sign, so this text too must not be used as a printf
// format. A blank result means the row has no symbol, as for realval or ifthen.
inline const char* print_symbol(int code) { return tree_op_row(code).PrintSymbol; }
// False for an illegal code, because the lastop row has 0 in this column. The flag describes the
// operator alone: addop gives 1 & 1, so true, and subop gives 0. The product muladdop is not
// flagged, although vdot is.
inline bool op_commutes(int code) { return (tree_op_row(code).Commute & kCommutes) != 0; }

// Value classes (a node's `valclass`); codes above 9 print as "Unknown".
namespace vclass {
// The values index kValueClassNames in tree_ops.cpp, so both lists must keep the same order. The
// namespace keeps common words such as String, Array and Point out of the global scope.
enum ValueClass : uint8_t {
    Scalar = 0, Vector = 1, Complex = 2, CxVector = 3, Array = 4,
    // Unknown has to remain the highest value, because value_class_name() answers any out-of-range
    // code, negative ones included, with the last cell of its table.
    Matrix = 5, Tensor = 6, String = 7, Point = 8, Unknown = 9,
};
}  // namespace vclass

// RHS classes (a node's `rhsclass`): what an expression depends on; codes above 4
// print as "BADRHS".
enum RhsClass : uint8_t {
    // Being zero, this is also the class that a zero-initialised field holds.
    NoRHSclass = 0,   // not classified, or nothing
    Constex = 1,      // constant
    Coordex = 2,      // coordinates, mesh quantities, time step; not the unknowns
    Varex = 3,        // the unknowns
    Lamdex = 4,       // the eigenvalue
    // Matches the last cell of kRhsClassNames, which rhs_class_name() also returns for codes
    // outside the table: 5, 40 and -1 all print alike. A new class has to be placed before it in
    // both lists.
    BADRHS = 5,
};

// Integral weight kinds (the `index` of an integral node).
enum WeightKind : uint8_t { Unwated = 0, BaseWate = 1, UpWate = 2, SumWate = 3 };

// Node flag bits (`bitflags`). DEGREES and RADIANS propagate upwards.
namespace tree_flag {
// The flags are separate powers of two, so they combine with | and are tested with &: DONTSIMPLIFY
// | DEGREES is 5, and 5 & DELETED is 0. Comparing the whole byte with one flag fails as soon as a
// second one is set. Bits 16 to 128 have no name here.
constexpr uint8_t DONTSIMPLIFY = 1;
constexpr uint8_t DELETED = 2;
constexpr uint8_t DEGREES = 4;
// A bit of its own and not the absence of DEGREES, so a node can carry neither mark (0), one of
// them (4 or 8) or, as far as the encoding goes, both (12). Code that asks for the angle unit has
// to allow for the case with neither.
constexpr uint8_t RADIANS = 8;
}  // namespace tree_flag

// Coordinate numbers of derivatives and coordop nodes: 1 to 5 are space, 6 is time.
constexpr int kTimeCoordinate = 6;

// Class, group and weight-kind names for the printers and summaries.
const char* value_class_name(int code);
const char* rhs_class_name(int code);
// The name table has one cell more than OpGroup has values: 8, like any other number outside 0 to
// 7, gives "BADGROUP", for which there is no enumerator.
const char* group_name(int code);
// This table has no catch-all cell, so the function tests the range itself instead of clamping to
// the last entry; clamping would print kind 4 as "SumWate". Negative kinds give "Unknown" too.
const char* weight_kind_name(int code);
// Default coordinate names 0 to 6 ("?", "X", "Y", "Z", "R", "PHI", "T"), used when the
// job has no coordinate-name list; "?" for any other number.
const char* default_coordinate_name(int number);
