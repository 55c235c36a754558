/*
 * Keeps the one set of hooks the bars share, made on first use.
 */
#include "mainapp/bars/QRVKMABarHooks.h"

QRVKMABarHooks& MfGetBarHooks()
{
    static QRVKMABarHooks hooks;
    return hooks;
}
