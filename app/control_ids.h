// Control ids of the main window, which are also its WM_COMMAND ids, and the
// commands that have no control. Every window of the program refers to these.
#pragma once

#include "favorites_ui/favorites_ids.h"

namespace viewer {

// Shared by both tabs.
inline constexpr int kIdTabs = 130;
inline constexpr int kIdStatus = 112;

// Image-information tab.
inline constexpr int kIdOpenButton = 100;
inline constexpr int kIdCopyPrompt = 101;
inline constexpr int kIdCopyNegative = 102;
inline constexpr int kIdCopyFull = 103;
inline constexpr int kIdSaveMenu = 104;
inline constexpr int kIdPromptText = 108;
inline constexpr int kIdNegativeText = 109;
inline constexpr int kIdKeySettings = 110;
inline constexpr int kIdPathLine = 111;
inline constexpr int kIdPreviewCanvas = 115;
inline constexpr int kIdZoomButton = 116;
inline constexpr int kIdGeneratedPromptText = 119;
inline constexpr int kIdGeneratedNegativeText = 120;
inline constexpr int kIdCopyGeneratedPrompt = 121;
inline constexpr int kIdCopyGeneratedNegative = 122;
inline constexpr int kIdSourceFirst = 131;  // 131..135: generated, template, hires, tipo, other
inline constexpr int kIdSourceLast = 135;
inline constexpr int kIdSingleView = 136;
inline constexpr int kIdPairedView = 137;
inline constexpr int kIdRegister = 138;
inline constexpr int kIdDetailsToggle = 139;
inline constexpr int kIdDetailTabFirst = 140;  // 140..143: key settings, extended, wildcards, raw
inline constexpr int kIdDetailTabLast = 143;
inline constexpr int kIdDetailText = 144;
inline constexpr int kIdSaveDetail = 145;
inline constexpr int kIdSmallCanvas = 146;
inline constexpr int kIdGeneratorLine = 147;
inline constexpr int kIdNotice = 148;
inline constexpr int kIdInfoGroup = 149;
inline constexpr int kIdFactsLine = 150;
inline constexpr int kIdOpenRaw = 151;
inline constexpr int kIdPromptTitle = 201;
inline constexpr int kIdNegativeTitle = 202;
inline constexpr int kIdGeneratedPromptTitle = 203;
inline constexpr int kIdGeneratedNegativeTitle = 204;
inline constexpr int kIdPreviewCaption = 206;

// Commands without a control of their own.
inline constexpr int kCmdSaveGeneration = 400;
inline constexpr int kCmdSavePrompt = 401;
inline constexpr int kCmdSaveRaw = 402;
inline constexpr int kCmdSwitchTab = 403;
inline constexpr int kCmdToggleView = 404;
// Opens the archive window (Ctrl+F on the image-information tab).
inline constexpr int kCmdArchive = 405;
// "別の画像と比較…": compares the shown image with one chosen in a file
// dialog, in a compare window (Ctrl+M on the image-information tab).
inline constexpr int kCmdCompare = 406;
// Steps through the shown image's folder (Alt+arrows, the viewer's keys, the
// mouse's back and forward buttons).
inline constexpr int kCmdBrowseNext = 410;
inline constexpr int kCmdBrowsePrevious = 411;
inline constexpr int kCmdBrowseFirst = 412;
inline constexpr int kCmdBrowseLast = 413;

}  // namespace viewer
