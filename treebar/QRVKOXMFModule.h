// The managed-folder tree library as a module: its string table, with "QROXMFLC.rcc" beside it
// looked up first, and its about box.
#pragma once

class QRVKOXControlModule;

QRVKOXControlModule& MfQRVKOXMFModule();
