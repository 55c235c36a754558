// The figure library as a module.
#pragma once

// Joins a control module to the library's classes. On this platform the classes register when the
// library loads, so it only confirms that the four figure classes can be created by name.
bool MfInitQRVKID();
