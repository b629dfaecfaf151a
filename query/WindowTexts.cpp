/*
 * Defines the window's fixed code page 936 texts as namespace-scope constants, along with a few
 * functions that put a version, a ticket, a number or a site into them. Many constants are
 * TextConcat of shorter ones. Namespace-scope objects in one file are constructed in the order
 * they are defined, so a part must stay above every text built from it; moved below, it would be
 * read before it is constructed. Several messages begin with their status text, so the status line
 * and the message box share their openings.
 */
#include "query/WindowTexts.h"

namespace quorlith {

// Parts first: each text is made after the ones it is made of (one file, in order).

const Text kTicketName = "\xD7\xBC\xBF\xBC\xD6\xA4\xBA\xC5";
const Text kIdentityName = "\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5";
const Text kCaptchaName = "\xD1\xE9\xD6\xA4\xC2\xEB";
const Text kQueryName = "\xB2\xE9\xD1\xAF";
const Text kScoreSheetName = "\xB3\xC9\xBC\xA8\xB5\xA5";
const Text kFindName = "\xB2\xE9\xD5\xD2";
// kColon ends the three captions, kFailedStatus, kFindCaption, kQueriedLabel and kSiteLabel, so
// changing it changes all of them.
const Text kColon = "\xA3\xBA";
const Text kStatusSeparator = "\xA3\xBB";
const Text kTicketCaptionText = TextConcat(kTicketName, kColon);
const Text kIdentityCaptionText = TextConcat(kIdentityName, kColon);
const Text kCaptchaCaptionText = TextConcat(kCaptchaName, kColon);
const Text kCaptchaPictureName = TextConcat(kCaptchaName, "\xCD\xBC\xC6\xAC");
const Text kResultBoxName = TextConcat(kQueryName, "\xBD\xE1\xB9\xFB");
const Text kCaptchaPictureHint =
    "\xBF\xB4\xB2\xBB\xC7\xE5\xA3\xBF\xB5\xE3\xBB\xF7\xCD\xBC\xC6\xAC\xBB\xF2\xB0\xB4 F5 "
    "\xBB\xBB\xD2\xBB\xD5\xC5";
const Text kCaptchaFailedStatus = TextConcat(kCaptchaName, "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC");
const Text kCaptchaFailedNotice = TextConcat(
    kCaptchaFailedStatus, "\xA3\xAC\xB5\xE3\xBB\xF7\xBB\xF2\xB0\xB4 F5 \xD6\xD8\xCA\xD4");
const Text kFetchingCaptchaStatus =
    TextConcat("\xD5\xFD\xD4\xDA\xBB\xF1\xC8\xA1", kCaptchaName, "\xA1\xAD");
const Text kQueryingStatus = TextConcat("\xD5\xFD\xD4\xDA", kQueryName, "\xA1\xAD");
const Text kSecondsStatus = "\xC3\xEB";
const Text kShownBelowStatus = "\xD2\xD4\xCF\xC2\xCA\xC7";
const Text kStillBelowStatus = "\xCF\xC2\xB7\xBD\xC8\xD4\xCA\xC7";
const Text kResultOfStatus = TextConcat(" \xB5\xC4", kQueryName, "\xBD\xE1\xB9\xFB");
// SubmitQuery puts this before every failure's status words, and before kRejectedStatus in
// RejectedStatus, so each status reads as this text followed by what failed.
const Text kFailedStatus = TextConcat(kQueryName, "\xCE\xB4\xB3\xC9\xB9\xA6", kColon);
const Text kRejectedStatus = TextConcat("\xC7\xEB\xBA\xCB\xB6\xD4", kTicketName, "\xA1\xA2",
                                        kIdentityName, "\xBA\xCD", kCaptchaName);
// Used twice: as the status line's words, with the site added by SiteFailure, and as the opening
// of kTimedOutMessage.
const Text kTimedOutStatus =
    "\xCD\xF8\xD5\xBE\xD4\xDA\xB9\xE6\xB6\xA8\xCA\xB1\xBC\xE4\xC4\xDA\xC3\xBB\xD3\xD0\xD3\xA6\xB4"
    "\xF0";
const Text kUnreachableStatus =
    TextConcat("\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD", kQueryName, "\xCD\xF8\xD5\xBE");
// Wrapped around the status number on the status line (Before, "404", After); kErrorStatusBefore
// and kErrorStatusAfter do the same for the message box.
const Text kErrorStatusStatusBefore =
    "\xCD\xF8\xD5\xBE\xB3\xF6\xB4\xED\xA3\xA8HTTP \xD7\xB4\xCC\xAC ";
const Text kErrorStatusStatusAfter = "\xA3\xA9";
const Text kEmptyAnswerStatus =
    "\xCD\xF8\xD5\xBE\xB7\xB5\xBB\xD8\xC1\xCB\xBF\xD5\xB0\xD7\xD2\xB3\xC3\xE6";
const Text kTooLargeStatus =
    "\xCD\xF8\xD5\xBE\xB7\xB5\xBB\xD8\xB5\xC4\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3";
const Text kZoomStatus = "\xCB\xF5\xB7\xC5";
const Text kHowToQueryNote = TextConcat(
    "\xB0\xB4\xA1\xB0", kQueryName, "\xA1\xB1\xB0\xB4\xC5\xA5\xBB\xF2 Ctrl+Enter \xCC\xE1\xBD\xBB");
const Text kIdentityCheckNote =
    TextConcat(kIdentityName,
               "\xB5\xC4\xD0\xA3\xD1\xE9\xCE\xBB\xB2\xBB\xB6\xD4\xA3\xAC\xC7\xEB\xBA\xCB\xB6\xD4");
// Defined before kTimedOutMessage, kEmptyAnswerMessage, kTooLargeMessage and kErrorStatusAfter,
// which all end with it.
const Text kRetryLater = TextConcat("\xC7\xEB\xC9\xD4\xBA\xF3\xD4\xD9\xB0\xB4\xA1\xB0", kQueryName,
                                    "\xA1\xB1\xD6\xD8\xCA\xD4\xA1\xA3");
const Text kTimedOutMessage = TextConcat(
    kTimedOutStatus, "\xA3\xAC\xBF\xC9\xC4\xDC\xD5\xFD\xC3\xA6\xA1\xA3\r\n", kRetryLater);
// Begins with kUnreachableStatus but closes with its own words rather than kRetryLater.
const Text kUnreachableMessage =
    TextConcat(kUnreachableStatus,
               "\xA1\xA3\r\n\xC7\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xC2\xE7\xC1\xAC\xBD\xD3\xA3\xAC\xC8"
               "\xBB\xBA\xF3\xD4\xD9\xB0\xB4\xA1\xB0",
               kQueryName, "\xA1\xB1\xD6\xD8\xCA\xD4\xA1\xA3");
const Text kEmptyAnswerMessage =
    TextConcat(kEmptyAnswerStatus, "\xA3\xAC\xC3\xBB\xD3\xD0\xB8\xF8\xB3\xF6", kQueryName,
               "\xBD\xE1\xB9\xFB\xA1\xA3\r\n", kRetryLater);
// The literal "16 MB" matches kAnswerLimit (16 << 20 bytes) in SubmitQuery.h; this text does not
// follow that constant if it changes.
const Text kTooLargeMessage = TextConcat(
    kTooLargeStatus,
    "\xA3\xA8\xB3\xAC\xB9\xFD 16 MB\xA3\xA9\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xD4\xCA\xBE\xA1\xA3\r\n",
    kRetryLater);
const Text kErrorStatusBefore =
    TextConcat("\xCD\xF8\xD5\xBE\xB3\xF6\xB4\xED\xA3\xAC\xC3\xBB\xD3\xD0\xB8\xF8\xB3\xF6",
               kQueryName, "\xBD\xE1\xB9\xFB\xA3\xA8HTTP \xD7\xB4\xCC\xAC ");
// Begins with a closing bracket and ends with CR LF and kRetryLater, so ErrorStatusMessage's
// number stays on the first line.
const Text kErrorStatusAfter = TextConcat("\xA3\xA9\xA1\xA3\r\n", kRetryLater);
const Text kFindCaption = TextConcat(kFindName, kColon);
const Text kFindBarName = TextConcat(kFindName, "\xC0\xB8");
const Text kPreviousText = "\xC9\xCF\xD2\xBB\xB4\xA6";
const Text kNextText = "\xCF\xC2\xD2\xBB\xB4\xA6";
const Text kCloseFindText = TextConcat("\xB9\xD8\xB1\xD5", kFindBarName);
const Text kNoMatch = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD";
// kCountBefore ends in a space, so PageOfPages puts the page number one space after it.
const Text kCountBefore = "\xB5\xDA ";
const Text kCountBetween = " \xB4\xA6\xA3\xAC\xB9\xB2 ";
const Text kCountAfter = " \xB4\xA6";
const Text kCountAfterCut = " \xB6\xE0\xB4\xA6";
const Text kSaveTitle = TextConcat("\xB1\xA3\xB4\xE6", kScoreSheetName);
const Text kSaveEntryText = TextConcat(kSaveTitle, "\xA1\xAD");
const Text kPrintEntryText = "\xB4\xF2\xD3\xA1\xA1\xAD";
const Text kNotSavedText = TextConcat(kScoreSheetName, "\xC3\xBB\xD3\xD0\xB1\xA3\xB4\xE6\xA1\xA3");
const Text kFileLabel = "\xCE\xC4\xBC\xFE\xA3\xBA";
const Text kReasonLabel = "\xD4\xAD\xD2\xF2\xA3\xBA";
const Text kPdfFilter = "PDF \xCE\xC4\xB5\xB5 (*.pdf)";
const Text kPngFilter = "PNG \xCD\xBC\xC6\xAC (*.png)";
const Text kHtmlFilter = "HTML \xCD\xF8\xD2\xB3 (*.html *.htm)";
const Text kQueriedLabel = TextConcat(kQueryName, "\xCA\xB1\xBC\xE4", kColon);
const Text kSiteLabel = TextConcat("\xCD\xF8\xD5\xBE", kColon);
const Text kFooterSeparator = "\xA1\xA1";
const Text kFolderMissingReason =
    "\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xB4\xE6\xD4\xDA\xA3\xAC\xBF\xC9\xC4\xDC\xD2\xD1\xB1\xBB\xD2"
    "\xC6\xB6\xAF\xBB\xF2\xC9\xBE\xB3\xFD\xA1\xA3";
const Text kFolderNotWritableReason =
    "\xCE\xDE\xB7\xA8\xD4\xDA\xD5\xE2\xB8\xF6\xCE\xC4\xBC\xFE\xBC\xD0\xD6\xD0\xD0\xB4\xC8\xEB\xCE"
    "\xC4\xBC\xFE\xA3\xBA\xCE\xC4\xBC\xFE\xBC\xD0\xCA\xC7\xD6\xBB\xB6\xC1\xB5\xC4\xA3\xAC\xBB\xF2"
    "\xD5\xDF\xC3\xBB\xD3\xD0\xD0\xB4\xC8\xEB\xC8\xA8\xCF\xDE\xA1\xA3";
const Text kDiskFullReason = "\xB4\xC5\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3\xA1\xA3";
const Text kPageTooTallReason =
    "\xD2\xB3\xC3\xE6\xCC\xAB\xB3\xA4\xA3\xAC\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6\xCE\xAA\xCD\xBC\xC6"
    "\xAC\xA1\xA3";
const Text kWriteFailedReason = "\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE\xCA\xB1\xB3\xF6\xB4\xED";
const Text kOpenBracket = "\xA3\xA8";
const Text kCloseBracket = "\xA3\xA9";
const Text kFullStop = "\xA1\xA3";

// Only the product name is ASCII; kAboutEntryText adds the same two-byte ending that
// kSaveEntryText, kFetchingCaptchaStatus and kQueryingStatus have.
const Text kAboutTitle = "\xB9\xD8\xD3\xDA Quorlith";
const Text kAboutEntryText = TextConcat(kAboutTitle, "\xA1\xAD");

// The version goes in as given after "Quorlith "; a blank line follows, then two lines separated
// by CR LF, each closed by kFullStop.
Text AboutMessage(const Text& version) {
    return TextConcat(
        "Quorlith ", version, "\r\n\r\n",
        "\xB1\xBE\xB3\xCC\xD0\xF2\xD2\xD4 MIT \xD0\xED\xBF\xC9\xD6\xA4\xB7\xA2\xB2\xBC", kFullStop,
        "\r\n",
        "\xCB\xF9\xD3\xC3\xB3\xCC\xD0\xF2\xBF\xE2\xBC\xB0\xC6\xE4\xD0\xED\xBF\xC9\xD6"
        "\xA4\xC1\xD0\xD3\xDA\xCB\xE6\xB3\xCC\xD0\xF2\xB0\xB2\xD7\xB0\xB5\xC4\xB0\xE6\xC8"
        "\xA8\xCE\xC4\xBC\xFE\xD6\xD0",
        kFullStop);
}

// kResultOfStatus begins with a space, so ticket "123" gives kTicketName, " 123", then that text,
// with single spaces between.
Text TicketResult(const Text& ticket) {
    return TextConcat(kTicketName, " ", ticket, kResultOfStatus);
}

// ZoomNote(150) gives kZoomStatus followed by " 150 %".
Text ZoomNote(int32_t percent) {
    return TextConcat(kZoomStatus, " ", IntegerToText(percent), " %");
}

// PageOfPages(2, 5) gives kCountBefore, "2 / 5", a space and two closing bytes.
Text PageOfPages(int32_t page, int32_t pages) {
    return TextConcat(kCountBefore, IntegerToText(page), " / ", IntegerToText(pages), " \xD2\xB3");
}

// An empty site leaves the failure as it is, with no empty brackets; SiteName gives "" for an
// address with no host, and QueryFailure passes an empty site. Failure F with site "h:80" gives F,
// kOpenBracket, "h:80", kCloseBracket.
Text SiteFailure(const Text& failure, const Text& site) {
    if (site.empty()) return failure;
    return TextConcat(failure, kOpenBracket, site, kCloseBracket);
}

// ErrorStatusMessage(503) gives kErrorStatusBefore, "503" and kErrorStatusAfter; the status line's
// counterpart is built in SubmitQuery from kErrorStatusStatusBefore and kErrorStatusStatusAfter.
Text ErrorStatusMessage(int32_t status) {
    return TextConcat(kErrorStatusBefore, IntegerToText(status), kErrorStatusAfter);
}

}  // namespace quorlith
