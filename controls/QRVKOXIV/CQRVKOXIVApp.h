// The thumbnail view library as a module: its strings (its resource library named by string 202) and its
// start.
#pragma once

class QRVKOXControlModule;

// The module of the library, made at its first use.
QRVKOXControlModule& MfQRVKOXIVModule();
