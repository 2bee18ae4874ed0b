// The bootstrapper's notification names and user-info keys, spelled once. The
// notifications travel on platform::NotificationCenter::defaultCenter() and
// are delivered by the main run loop; each constant is named after the text
// it holds, which is also what the log and the tests see.
#pragma once

// Posted by the Downloader at the end of the runtime download (the installer,
// then its detached signature); the Bootstrapper observes it. The download log
// records of this list are tagged "runtime" and "signature".
inline constexpr char InstallerDownloadDone[] = "InstallerDownloadDone";
// Posted by the Downloader at the end of the revocation-list download that
// SignatureVerification starts; SignatureVerification observes it. Its log
// records are tagged "crl".
inline constexpr char CrlDownloadDone[] = "CrlDownloadDone";
// Posted (when idle) by SignatureVerification with its result; the
// Bootstrapper observes it.
inline constexpr char SignatureVerifyDone[] = "SignatureVerifyDone";

// User info of a Downloader's done notification: whether the list succeeded
// (bool).
inline constexpr char DownloaderKeySuccess[] = "DownloaderKeySuccess";
// User info of a Downloader's done notification: the files written
// (platform::SharedStringList, the Downloader's live list).
inline constexpr char DownloaderKeyFiles[] = "DownloaderKeyFiles";
// User info of "SignatureVerifyDone": whether the signature is valid (bool).
inline constexpr char SignatureKeyIsValid[] = "SignatureKeyIsValid";
