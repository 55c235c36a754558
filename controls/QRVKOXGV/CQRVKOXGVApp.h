// The picture view library as a module: its strings (no resource library) and its start.
#pragma once

class QRVKOXControlModule;

// The module of the library, made at its first use.
QRVKOXControlModule& MfQRVKOXGVModule();
