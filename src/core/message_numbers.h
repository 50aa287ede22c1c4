// The numbers of the messages in QRV.HLP that the program shows, each
// named once. A message is looked up by its number (core::MessageText,
// core::FormatMessage); its text and comment live in QRV.HLP, which a
// user may reword. Grouped as QRV.HLP groups them.
#pragma once

namespace msg {

// The download: the modem and the port
inline constexpr int kMsgPortError = 32769;
inline constexpr int kMsgConnectError = 32770;
inline constexpr int kMsgNoSpeed = 32771;
inline constexpr int kMsgNoCapture = 32773;

// The update run: its header, options, quote matching, security update, report
inline constexpr int kMsgHeaderLine1 = 36864;
inline constexpr int kMsgHeaderLine2 = 36865;
inline constexpr int kMsgNoDirectory = 36896;
inline constexpr int kMsgNeedsValue = 36899;  // -f, -c: value of 1 or more
inline constexpr int kMsgNeedsNumber = 36900;  // -N, -C: number of 1 or more
inline constexpr int kMsgNoSuchOption = 36901;
inline constexpr int kMsgElapsed = 36902;
// The version and build lines.
inline constexpr int kMsgIndexLoaded = 36903;
inline constexpr int kMsgIndexDirectories = 36904;  // number of directories, "y" or "ies"
inline constexpr int kMsgIndexBuilt = 36905;  // nothing to add: it was up to date
inline constexpr int kMsgNoBuffer = 36906;
inline constexpr int kMsgBufferSize = 36907;
inline constexpr int kMsgApplying = 36908;
inline constexpr int kMsgFormat6Name = 36909;
inline constexpr int kMsgOutOfOrder = 36910;
inline constexpr int kMsgQuoteFileCannotOpen = 36911;
inline constexpr int kMsgUnknownFormat = 36921;
inline constexpr int kMsgLineSkipped = 36922;  // file, line, why, the line
inline constexpr int kMsgWritePosition = 36923;
inline constexpr int kMsgShortRead = 36924;
inline constexpr int kMsgSecurityLine = 36925;
inline constexpr int kMsgPaused = 36927;
inline constexpr int kMsgAskSymbol1 = 36928;
inline constexpr int kMsgAskSymbol2 = 36929;
inline constexpr int kMsgAskSymbol3 = 36930;
inline constexpr int kMsgAskSymbol4 = 36931;
inline constexpr int kMsgNewTitle = 36932;
inline constexpr int kMsgNewLine1 = 36933;
inline constexpr int kMsgNewLine2 = 36934;
inline constexpr int kMsgNoSuchDirectory = 36935;
inline constexpr int kMsgVerifying = 36936;
inline constexpr int kMsgFileChanged = 36937;
inline constexpr int kMsgDamaged = 36938;
inline constexpr int kMsgDamagedWhere = 36939;
inline constexpr int kMsgDamagedAdvice = 36940;
inline constexpr int kMsgTakenAsZero = 36941;
inline constexpr int kMsgBufferFull = 36942;
inline constexpr int kMsgNumbers = 36944;
inline constexpr int kMsgListing = 36945;
inline constexpr int kMsgHelpTopic = 36946;
inline constexpr int kMsgHelpTitle = 36947;
inline constexpr int kMsgReportTitle = 36949;
inline constexpr int kMsgDateLine = 36950;
inline constexpr int kMsgHeadings = 36951;
inline constexpr int kMsgRule = 36952;
// -f and -c with one character: its value; a missing value or one below 1
// gives 0.
inline constexpr int kMsgUpdateFormatUnreadable = 36953;
inline constexpr int kMsgNothingToConvert = 36954;
inline constexpr int kMsgCannotOpenDirectory = 36967;
inline constexpr int kMsgLeftOut = 36968;
inline constexpr int kMsgReportCannotCreate = 36969;
inline constexpr int kMsgReportWritten = 36970;
inline constexpr int kMsgIndexFailed = 36971;
inline constexpr int kMsgSecurityCannotOpen = 36973;

// Setup and the shell: forms and menus
inline constexpr int kMsgDirectoriesTitle = 37889;
inline constexpr int kMsgSaveDirectories = 37890;
inline constexpr int kMsgNotADirectory = 37891;
inline constexpr int kMsgDirectoryKeys = 37892;
inline constexpr int kMsgDirectoryEnd = 37893;
inline constexpr int kMsgDirectoryHint = 37894;
inline constexpr int kMsgDirectoryLabel = 37895;
inline constexpr int kMsgRunEnded = 37898;
inline constexpr int kMsgPressKey = 37899;
inline constexpr int kMsgMemoryTitle = 37916;
inline constexpr int kMsgFreeHeap = 37917;
inline constexpr int kMsgMemoryUsed = 37918;
inline constexpr int kMsgLargestFree = 37919;
inline constexpr int kMsgScreenSize = 37920;

// The conversion
inline constexpr int kMsgConversionTitle = 38919;
inline constexpr int kMsgCapacity = 38920;
inline constexpr int kMsgHeapDamaged = 38921;
inline constexpr int kMsgRecognised = 38926;
inline constexpr int kMsgReading = 38927;
inline constexpr int kMsgTableFull = 38928;
inline constexpr int kMsgTableFullAdvice = 38929;
inline constexpr int kMsgFileDone = 38930;
inline constexpr int kMsgCaptureCannotOpen = 38931;
inline constexpr int kMsgWritingConverted = 38933;
inline constexpr int kMsgWritten = 38934;
// "Cannot record the names not found in %s: %s" (file name, system error).
inline constexpr int kMsgNoQuoteNotWritten = 38935;
inline constexpr int kMsgFirstKindName = 38960;
inline constexpr int kMsgOutputNotCreated = 38992;

// The update run, added: quotes refused or not applied, how a run ends
// Messages of the update stages beyond the design's own numbers.
inline constexpr int kMsgQuoteRefused = 40000;  // symbol, date
inline constexpr int kMsgStoredRecordRefused = 40001;  // symbol, date
inline constexpr int kMsgNotWritten = 40002;  // symbol, reason
inline constexpr int kMsgNoConvertedFile = 40003;  // name
inline constexpr int kMsgSkippedUnasked = 40004;  // symbol
inline constexpr int kMsgSymbolTooLong = 40005;  // symbol
inline constexpr int kMsgReportNotWritten = 40006;  // name, symbol (report line)
inline constexpr int kMsgNotUpdatedCount = 40007;  // count
inline constexpr int kMsgWriteFailedReason = 40008;  // (the reason's text)
inline constexpr int kMsgCannotCreate = 40009;  // symbol, directory number
inline constexpr int kMsgSymbolUnusable = 40010;  // symbol
inline constexpr int kMsgCannotOpenReason = 40011;  // the system's reason (the reason shown in 40002)
inline constexpr int kMsgDirectoryUnreadable = 40012;  // directory, the system's reason
inline constexpr int kMsgReportWriteFailed = 40013;
inline constexpr int kMsgDirectoryReason = 40014;  // the system's reason a directory did not open
inline constexpr int kMsgDamagedFile = 40020;  // reason: the data file's path
inline constexpr int kMsgDamagedQuote = 40021;  // reason: the quote's date, the converted file
inline constexpr int kMsgReportNotUpdated = 40022;  // report line: name, symbol, reason
inline constexpr int kMsgDamagedInQuote = 40023;  // condition name, code
inline constexpr int kMsgReportDamagedFile = 40024;  // the report's reason
inline constexpr int kMsgReportDamagedQuote = 40025;  // the report's reason
inline constexpr int kMsgStoppedAtLine = 40040;  // line, file
inline constexpr int kMsgStoppedInSecurity = 40041;  // line, file, symbol
inline constexpr int kMsgNoQuoteApplied = 40042;  // file
inline constexpr int kMsgFormatFileUnreadable = 40043;  // format file, reason, converted file
// A folder without a master file (message file number).
inline constexpr int kMsgNoMasterFile = 40044;
inline constexpr int kMsgDirectoryNotSet = 40045;  // its number
inline constexpr int kMsgCannotShowDirectory = 40046;  // path, reason
inline constexpr int kMsgIndexCannotOpen = 40047;  // the system's reason
inline constexpr int kMsgIndexWriteFailed = 40048;  // the system's reason
inline constexpr int kMsgIndexCreated = 40049;  // a new index: the securities in it
inline constexpr int kMsgIndexAdded = 40050;  // the securities added to it
inline constexpr int kMsgEveryDirectoryBusy = 40060;

// The conversion, added: captures, translations, the converted file
inline constexpr int kMsgOutputIsACapture = 40100;
inline constexpr int kMsgFormatUnreadable = 40101;
// "The format file %s gives TYPE %s; ..." (file, the TYPE as written).
inline constexpr int kMsgUnknownType = 40102;
inline constexpr int kMsgUnreadable = 40103;
inline constexpr int kMsgCutToOne = 40104;
inline constexpr int kMsgAfterToday = 40105;
inline constexpr int kMsgCapturedSymbolTooLong = 40106;
inline constexpr int kMsgSymbolControl = 40107;
inline constexpr int kMsgNoCalendarDay = 40108;
inline constexpr int kMsgIssueLineCut = 40109;
inline constexpr int kMsgNothingWritten = 40111;
inline constexpr int kMsgCaptureCutShort = 40120;
// "Indicator symbols are not renamed: cannot read %s: %s" (file, reason).
inline constexpr int kMsgTickerConfigUnreadable = 40121;
inline constexpr int kMsgEmptyPassedOver = 40130;
inline constexpr int kMsgOnlyProgramFiles = 40131;
inline constexpr int kMsgNoQuoteConverted = 40132;
inline constexpr int kMsgRunFailedTitle = 40140;
inline constexpr int kMsgNothingConverted = 40141;
inline constexpr int kMsgRunOutputNotCreated = 40142;
inline constexpr int kMsgQuotesNotApplied = 40143;
inline constexpr int kMsgLastLines = 40144;

// Start-up and settings: qrv.cnf, the message file
inline constexpr int kMsgListNotClosed = 40200;
inline constexpr int kMsgListNotClosedAtEnd = 40201;
inline constexpr int kMsgNumberOutOfRange = 40202;
inline constexpr int kMsgPathTooLong = 40203;
inline constexpr int kMsgOptionPathTooLong = 40204;
inline constexpr int kMsgCapturePathTooLong = 40205;
inline constexpr int kMsgMessageFileCannotRead = 40206;
inline constexpr int kMsgNoMessages = 40207;
inline constexpr int kMsgKeyHint = 40208;
inline constexpr int kMsgLineTooLong = 40220;
inline constexpr int kMsgSettingsCannotRead = 40221;
inline constexpr int kMsgReadFailed = 40222;
inline constexpr int kMsgCannotSave = 40223;
inline constexpr int kMsgUnknownKey = 40224;
inline constexpr int kMsgNotANumber = 40225;
inline constexpr int kMsgQuoteNotClosed = 40226;
inline constexpr int kMsgSaveSettings = 40227;

// Data directories: damaged files, locks, master files
// MetaStock directories: console lines and notes.
inline constexpr int kMsgCountBeyondFile = 40300;  // path, records counted, records held
inline constexpr int kMsgXmasterCreated = 40301;  // file name, directory
// A directory another updater holds; a data file shorter than its header.
inline constexpr int kMsgDirectoryBusy = 40302;  // the directory path
inline constexpr int kMsgHeaderCut = 40303;  // path, bytes it holds, bytes of the header
// CP and TT files cut short: said once per file and directory.
inline constexpr int kMsgEndsInsideRecord = 40304;  // path, bytes after the last whole record
inline constexpr int kMsgNoWholeDay = 40305;  // path, bytes it holds, bytes of its header
// Notes on the extended master files.
inline constexpr int kMsgCountDiffers = 40310;  // file, directory, its count, MASTER's
inline constexpr int kMsgShorterThanCount = 40311;  // file, directory, records counted
inline constexpr int kMsgLacksRecord = 40312;  // file, directory, file number, symbol
inline constexpr int kMsgListsTwice = 40313;  // file, directory, file number
inline constexpr int kMsgOtherSymbol = 40314;  // file, directory, file number, its symbol, MASTER's
inline constexpr int kMsgNoMarker = 40315;  // file, directory
inline constexpr int kMsgCountsDiffer = 40316;  // file, directory, first count, second count
inline constexpr int kMsgExtendedCannotWrite = 40317;  // file, directory, system reason
inline constexpr int kMsgTooShortForHeader = 40318;  // file, directory, size
inline constexpr int kMsgMasterShort = 40319;  // file, directory, securities counted, whole records
inline constexpr int kMsgSharedFile = 40320;  // file, directory, security, other security, data file
inline constexpr int kMsgSharedFileReason = 40321;  // data file, other security
inline constexpr int kMsgCountTakesIn = 40322;  // data file, records counted, records held
inline constexpr int kMsgCountOutOfOrder = 40323;  // data file, records counted, records held
inline constexpr int kMsgMasterHeaderCut = 40324;  // file, directory, size, header size
inline constexpr int kMsgMayHoldIt = 40325;  // file, directory
inline constexpr int kMsgNotATtFile = 40326;  // file, price code
inline constexpr int kMsgWaitingForDirectory = 40340;  // directory, minutes at most
inline constexpr int kMsgEscStopsTheWait = 40341;  // after it, on the screen

// The window kit
inline constexpr int kMsgNumberTooLarge = 40400;

// The download, added: scripts, dialling, the logon
inline constexpr int kMsgNoPrompt = 40500;
inline constexpr int kMsgTickerListFull = 40501;
inline constexpr int kMsgNameTooLong = 40502;
inline constexpr int kMsgNoDevice = 40503;
inline constexpr int kMsgBatchDone = 40504;
inline constexpr int kMsgBatchFailed = 40505;
inline constexpr int kMsgReasonFirst = 40506;  // 40506 .. 40511, by result below
// "%s cannot be created (%s)..." and "%s could not be written (%s)...":
// a log or capture file that failed, and the system's reason.
inline constexpr int kMsgLogNotCreated = 40520;
inline constexpr int kMsgLogNotWritten = 40521;
// The script and the system's reason.
inline constexpr int kMsgScriptUnreadable = 40522;
inline constexpr int kMsgScriptCutShort = 40523;
// The file and the system's reason.
inline constexpr int kMsgListUnreadable = 40524;
inline constexpr int kMsgListCutShort = 40525;
inline constexpr int kMsgTickerFileUnwritten = 40526;
inline constexpr int kMsgReasonUnwritten = 40527;
inline constexpr int kMsgNoModemPort = 40530;  // box: no modem port is set
inline constexpr int kMsgPortOutOfRange = 40531;  // box: the port is not 1 to 4
inline constexpr int kMsgReasonNoPort = 40532;
inline constexpr int kMsgScriptMissing = 40533;
inline constexpr int kMsgReasonNoScript = 40534;
inline constexpr int kMsgDialAnswer = 40535;  // the answer, the number, what it means
inline constexpr int kMsgDialBusy = 40536;  // 40536 .. 40540, what each answer means
inline constexpr int kMsgLogonUnread = 40541;  // bytes, what the script waited for
inline constexpr int kMsgLogonSilence = 40542;  // seconds, what the script waited for
inline constexpr int kMsgReasonLogon = 40543;
inline constexpr int kMsgNoPromptAgain = 40544;  // tickers asked for, of, seconds
// The day's page (qrv.html) could not be written: its name, the system's reason.
inline constexpr int kMsgPageWriteFailed = 40620;

// Quote files read through a format file
inline constexpr int kMsgFormatKeyUnreadable = 40580;  // format file, key, value
inline constexpr int kMsgWhyLineFormat = 40581;  // line format
inline constexpr int kMsgWhyFieldCount = 40582;  // fields, format file, fields described
inline constexpr int kMsgWhyNumber = 40583;  // key, text
inline constexpr int kMsgWhyDate = 40584;  // text
inline constexpr int kMsgWhyNegative = 40585;  // key, text
inline constexpr int kMsgWhyHighBelowLow = 40586;  // high, low
inline constexpr int kMsgWrongLayout = 40587;  // quote file, format file, line, why
inline constexpr int kMsgNewSecurityDirNotOpen = 40588;  // symbol, NEW_SECURITY_DIR
inline constexpr int kMsgMastersCreated = 40589;  // directory
inline constexpr int kMsgMastersNotCreated = 40590;  // directory, reason, symbol
inline constexpr int kMsgDaysLeftOut = 40591;  // symbol, days left out, days a file holds
// The web download (service 6). Per security: the symbol, the days, the
// range (YYYY-MM-DD).
inline constexpr int kMsgWebDays = 40650;
inline constexpr int kMsgWebNoDay = 40651;
inline constexpr int kMsgWebFailed = 40652;  // symbol, one of the reasons 40653 .. 40661
inline constexpr int kMsgWebStatus = 40653;
inline constexpr int kMsgWebTimeout = 40654;
inline constexpr int kMsgWebCutShort = 40655;
inline constexpr int kMsgWebTooLarge = 40656;
inline constexpr int kMsgWebRedirect = 40657;
inline constexpr int kMsgWebCertificate = 40658;
inline constexpr int kMsgWebNotCsv = 40659;
inline constexpr int kMsgWebUnwritten = 40660;
inline constexpr int kMsgWebUnreachable = 40661;
inline constexpr int kMsgWebNoDirectory = 40662;
inline constexpr int kMsgWebNoUrl = 40663;
inline constexpr int kMsgWebBadScheme = 40664;
inline constexpr int kMsgWebSummary = 40665;
inline constexpr int kMsgWebFailedList = 40666;
inline constexpr int kMsgWebComplete = 40667;
inline constexpr int kMsgWebStopped = 40668;
inline constexpr int kMsgWebRetry = 40669;
inline constexpr int kMsgWebTitle = 40670;
inline constexpr int kMsgWebProgress = 40671;
inline constexpr int kMsgWebTimes = 40672;
inline constexpr int kMsgWebFolderUnusable = 40673;
inline constexpr int kMsgWebWhyFirst = 40674;  // 40674 .. 40679: why an answer is no CSV of quotes
inline constexpr int kMsgWebXltRefused = 40680;
inline constexpr int kMsgWebSetupTitle = 40681;
inline constexpr int kMsgWebNotFormat = 40682;  // the format file: no line of the answer reads through it

}  // namespace msg
