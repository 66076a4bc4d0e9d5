// The command identifiers of the desktop program's menus and tools. Identifiers of 5000
// and above are the toolkit's standard ones, spelled out here so that the window-free
// rules need no toolkit header.
#pragma once

namespace command {

constexpr int kRunScript = 1001;
constexpr int kDomainReview = 1002;
constexpr int kShowEditor = 1004;
constexpr int kShowPlots = 1005;
constexpr int kImportDxf = 1006;
constexpr int kImportObj = 1007;
constexpr int kNewScript = 1008;
constexpr int kOpenFile = 1009;
constexpr int kSaveScript = 1010;
constexpr int kSaveAs = 1011;
constexpr int kSaveCopyAs = 1012;
constexpr int kClose = 1013;
constexpr int kPrintScript = 1014;
constexpr int kFind = 1015;
constexpr int kNextFrame = 1016;
constexpr int kBackFrame = 1017;
constexpr int kRestartFrames = 1018;
constexpr int kLastFrame = 1019;
constexpr int kSelectFrame = 1020;
constexpr int kMovie = 1021;
constexpr int kExportMovie = 1022;
constexpr int kFrameDelay = 1023;
constexpr int kStopMovie = 1024;
constexpr int kViewFile = 1025;
constexpr int kStopNow = 1026;
constexpr int kStopSolver = 1027;
constexpr int kFinishModes = 1028;
constexpr int kFinishIteration = 1029;
constexpr int kFinishGrid = 1030;
constexpr int kFinishStage = 1031;
constexpr int kFinishTimestep = 1032;
constexpr int kPause = 1033;
constexpr int kStopTool = 1034;
constexpr int kHelp = 1035;
constexpr int kPreferences = 1037;
constexpr int kAbout = 1038;
constexpr int kStopBatch = 1041;
constexpr int kFont = 1361;
// The pane menu (Preview is the toolkit's print preview, kPrintPreview).
constexpr int kPaneMaximize = 1241;
constexpr int kPaneRestore = 1242;
constexpr int kPanePrint = 1243;
constexpr int kPaneExport = 1244;
constexpr int kPaneRotate = 1245;
constexpr int kPaneZoomIn = 1246;
constexpr int kPaneZoomOut = 1247;
constexpr int kPaneCancelZoom = 1248;
constexpr int kPaneCommandList = 1249;
// The rotation controls.
constexpr int kRotateLive = 1331;
constexpr int kRotatePolar = 1332;
constexpr int kRotateAzimuth = 1333;
constexpr int kRotateRedraw = 1334;
constexpr int kRotateClose = 1335;
constexpr int kRecentBase = 1400;   // Open Recent item i has the id kRecentBase + i
constexpr int kExit = 5006;
constexpr int kUndo = 5007;
constexpr int kRedo = 5008;
constexpr int kPrintSetup = 5011;
constexpr int kPrintPreview = 5013;
constexpr int kCut = 5031;
constexpr int kCopy = 5032;
constexpr int kPaste = 5033;
constexpr int kSelectAll = 5037;

}  // namespace command
