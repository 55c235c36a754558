// The thumbnail library as a module.
#pragma once

// Joins a calling module to the library's class. On this platform the class registers when the
// library loads, so it only confirms that the thumbnail thread's class is known by its name.
bool MfInitQRVKCT();
