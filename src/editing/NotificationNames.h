#pragma once

#include "library/NotificationNames.h"

#include <QLatin1String>

#include <array>

// Every name of the application's message bus, in one place. The prefix is
// part of the name, letter case included: a name posted under the wrong
// prefix reaches nobody. The content library declares its one name
// (InsertGraphic) itself, with the same string; it is listed here too.
namespace NotificationNames {

// Document events of the document controller.
inline constexpr QLatin1String QMRFFileWillOpen{"com.tallowby.tqy2025mac.QMRFFileWillOpen"};
inline constexpr QLatin1String QMRFFileDidOpen{"com.tallowby.tqy2025mac.QMRFFileDidOpen"};
// The same string under a second name: the editor window and the menu state observe
// this one, the canvas and the editor view the first. Posts under either reach both.
inline constexpr QLatin1String fileDidOpen{"com.tallowby.tqy2025mac.QMRFFileDidOpen"};
inline constexpr QLatin1String DocumentDidChangeEditedState{"com.tallowby.tqy2025mac.DocumentDidChangeEditedState"};
inline constexpr QLatin1String SiteContentDidChange{"com.tallowby.tqy2025mac.SiteContentDidChange"};
inline constexpr QLatin1String sitePlacementDidChange{"com.tallowbyworks.TQYMac2025.sitePlacementDidChange"};
inline constexpr QLatin1String SiteImagesDidDownload{"com.tallowby.tqy2025mac.SiteImagesDidDownload"};
// Posted by Save As with the saving controller as object and "zoomAdjustment" and
// "objectScaleAdjustment" (doubles) in its userInfo.
inline constexpr QLatin1String preserveCanvasSizeAfterSave{"com.tallowby.tqy2025mac.preserveCanvasSizeAfterSave"};

// File and insert requests of the menus and the editor toolbar.
inline constexpr QLatin1String requestOpenFile{"com.tallowby.tqy2025mac.requestOpenFile"};
inline constexpr QLatin1String requestSaveDocument{"com.tallowby.tqy2025mac.requestSaveDocument"};
inline constexpr QLatin1String requestSaveDocumentAs{"com.tallowby.tqy2025mac.requestSaveDocumentAs"};
inline constexpr QLatin1String requestSaveAsJPEG{"com.tallowby.tqy2025mac.requestSaveAsJPEG"};
inline constexpr QLatin1String requestExportAsPDF{"com.tallowby.tqy2025mac.requestExportAsPDF"};
inline constexpr QLatin1String requestSendByEmail{"com.tallowby.tqy2025mac.requestSendByEmail"};
inline constexpr QLatin1String requestPrintDocument{"com.tallowby.tqy2025mac.requestPrintDocument"};
inline constexpr QLatin1String requestDocumentSetup{"com.tallowby.tqy2025mac.requestDocumentSetup"};
inline constexpr QLatin1String requestRevertToSaved{"com.tallowby.tqy2025mac.requestRevertToSaved"};
inline constexpr QLatin1String requestInsertTextObject{"com.tallowby.tqy2025mac.requestInsertTextObject"};
// InsertGraphic: declared by the content library (library/NotificationNames.h).
inline constexpr QLatin1String MenuStructureChanged{"com.tallowby.tqy2025mac.MenuStructureChanged"};
inline constexpr QLatin1String windowManagerDidChangeState{"com.tallowby.tqy2025mac.windowManagerDidChangeState"};

// View requests and events.
inline constexpr QLatin1String requestZoomIn{"com.tallowby.tqy2025mac.requestZoomIn"};
inline constexpr QLatin1String requestZoomOut{"com.tallowby.tqy2025mac.requestZoomOut"};
inline constexpr QLatin1String requestZoomToFit{"com.tallowby.tqy2025mac.requestZoomToFit"};
inline constexpr QLatin1String requestZoomChanged{"com.tallowby.tqy2025mac.requestZoomChanged"};
inline constexpr QLatin1String requestNextPanel{"com.tallowby.tqy2025mac.requestNextPanel"};
inline constexpr QLatin1String requestPreviousPanel{"com.tallowby.tqy2025mac.requestPreviousPanel"};
inline constexpr QLatin1String requestCanvasRefresh{"com.tallowby.tqy2025mac.requestCanvasRefresh"};
inline constexpr QLatin1String guideDidChange{"com.tallowby.tqy2025mac.guideDidChange"};

// Text requests of the Font menu and the editor toolbar; the key editor
// window acts on the three arc requests.
inline constexpr QLatin1String requestToggleBold{"com.tallowby.tqy2025mac.requestToggleBold"};
inline constexpr QLatin1String requestToggleItalic{"com.tallowby.tqy2025mac.requestToggleItalic"};
inline constexpr QLatin1String requestToggleUnderline{"com.tallowby.tqy2025mac.requestToggleUnderline"};
inline constexpr QLatin1String requestIncreaseFontSize{"com.tallowby.tqy2025mac.requestIncreaseFontSize"};
inline constexpr QLatin1String requestDecreaseFontSize{"com.tallowby.tqy2025mac.requestDecreaseFontSize"};
inline constexpr QLatin1String requestKernUseDefault{"com.tallowby.tqy2025mac.requestKernUseDefault"};
inline constexpr QLatin1String requestKernUseNone{"com.tallowby.tqy2025mac.requestKernUseNone"};
inline constexpr QLatin1String requestKernTighten{"com.tallowby.tqy2025mac.requestKernTighten"};
inline constexpr QLatin1String requestKernLoosen{"com.tallowby.tqy2025mac.requestKernLoosen"};
inline constexpr QLatin1String requestCopyStyle{"com.tallowby.tqy2025mac.requestCopyStyle"};
inline constexpr QLatin1String requestPasteStyle{"com.tallowby.tqy2025mac.requestPasteStyle"};
inline constexpr QLatin1String requestArcUp{"com.tallowby.tqy2025mac.requestArcUp"};
inline constexpr QLatin1String requestArcDown{"com.tallowby.tqy2025mac.requestArcDown"};
inline constexpr QLatin1String requestRemoveArc{"com.tallowby.tqy2025mac.requestRemoveArc"};

// Arrange requests and selection events.
inline constexpr QLatin1String BringToFrontAction{"com.tallowby.tqy2025mac.BringToFrontAction"};
inline constexpr QLatin1String SendToBackAction{"com.tallowby.tqy2025mac.SendToBackAction"};
inline constexpr QLatin1String BringForwardAction{"com.tallowby.tqy2025mac.BringForwardAction"};
inline constexpr QLatin1String SendBackwardAction{"com.tallowby.tqy2025mac.SendBackwardAction"};
inline constexpr QLatin1String GroupItemsAction{"com.tallowby.tqy2025mac.GroupItemsAction"};
inline constexpr QLatin1String UngroupItemsAction{"com.tallowby.tqy2025mac.UngroupItemsAction"};
inline constexpr QLatin1String MoveToHorizontalCenterAction{"com.tallowby.tqy2025mac.MoveToHorizontalCenterAction"};
inline constexpr QLatin1String MoveToVerticalCenterAction{"com.tallowby.tqy2025mac.MoveToVerticalCenterAction"};
inline constexpr QLatin1String ArrangeMenuStateChanged{"com.tallowby.tqy2025mac.ArrangeMenuStateChanged"};
inline constexpr QLatin1String SitesWillBeCentered{"com.tallowby.tqy2025mac.SitesWillBeCentered"};
inline constexpr QLatin1String requestDeselectAll{"com.tallowby.TQYMac2025v23.requestDeselectAll"};
inline constexpr QLatin1String requestMoveSelection{"com.tallowby.tqy2025mac.requestMoveSelection"};

// Per-site requests of the floating site toolbar ("siteID" names the site).
inline constexpr QLatin1String requestTextAttributeChange{"com.tallowby.TQYMac2025v23.requestTextAttributeChange"};
inline constexpr QLatin1String requestShapeAttributeChange{"com.tallowby.TQYMac2025v23.requestShapeAttributeChange"};
inline constexpr QLatin1String requestFrameZoom{"com.tallowby.TQYMac2025v23.requestFrameZoom"};
inline constexpr QLatin1String requestFrameRotation{"com.tallowby.TQYMac2025v23.requestFrameRotation"};
inline constexpr QLatin1String requestFrameNudge{"com.tallowby.TQYMac2025v23.requestFrameNudge"};
inline constexpr QLatin1String requestReplaceFrameImage{"com.tallowby.TQYMac2025v23.requestReplaceFrameImage"};

// Catalogue browser requests.
inline constexpr QLatin1String requestOpenSelectedFileNotification_DesignBrowser{"com.tallowby.tqy2025mac.requestOpenSelectedFileNotification_DesignBrowser"};
inline constexpr QLatin1String requestOpenSelectedFileNotification_DesignCreator{"com.tallowby.tqy2025mac.requestOpenSelectedFileNotification_DesignCreator"};
inline constexpr QLatin1String showThumbnailPreview{"com.tallowby.tqy2025mac.showThumbnailPreview"};
inline constexpr QLatin1String hideThumbnailPreview{"com.tallowby.tqy2025mac.hideThumbnailPreview"};

// All 65 constants (64 distinct names), for checks over the whole bus.
inline constexpr std::array<QLatin1String, 65> allConstants{
    QMRFFileWillOpen, QMRFFileDidOpen, fileDidOpen,
    DocumentDidChangeEditedState, SiteContentDidChange, sitePlacementDidChange,
    SiteImagesDidDownload, preserveCanvasSizeAfterSave, requestOpenFile,
    requestSaveDocument, requestSaveDocumentAs, requestSaveAsJPEG,
    requestExportAsPDF, requestSendByEmail, requestPrintDocument,
    requestDocumentSetup, requestRevertToSaved, requestInsertTextObject,
    QLatin1String(InsertGraphic), MenuStructureChanged, windowManagerDidChangeState,
    requestZoomIn, requestZoomOut, requestZoomToFit,
    requestZoomChanged, requestNextPanel, requestPreviousPanel,
    requestCanvasRefresh, guideDidChange, requestToggleBold,
    requestToggleItalic, requestToggleUnderline, requestIncreaseFontSize,
    requestDecreaseFontSize, requestKernUseDefault, requestKernUseNone,
    requestKernTighten, requestKernLoosen, requestCopyStyle,
    requestPasteStyle, requestArcUp, requestArcDown,
    requestRemoveArc, BringToFrontAction, SendToBackAction,
    BringForwardAction, SendBackwardAction, GroupItemsAction,
    UngroupItemsAction, MoveToHorizontalCenterAction, MoveToVerticalCenterAction,
    ArrangeMenuStateChanged, SitesWillBeCentered, requestDeselectAll,
    requestMoveSelection, requestTextAttributeChange, requestShapeAttributeChange,
    requestFrameZoom, requestFrameRotation, requestFrameNudge,
    requestReplaceFrameImage, requestOpenSelectedFileNotification_DesignBrowser, requestOpenSelectedFileNotification_DesignCreator,
    showThumbnailPreview, hideThumbnailPreview,
};

} // namespace NotificationNames
