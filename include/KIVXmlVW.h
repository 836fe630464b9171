/*
 * KIVXmlVW: the integration package a scheduler host loads to deliver a dealership's NF-e
 * invoices to the VW dealer web service.
 *
 * Exactly three functions are exported by name, with C linkage. No C++ exception ever leaves
 * them, and the package starts no thread of its own beyond those of the system's HTTP stack.
 *
 * Linux (libKIVXmlVW.so): all texts are UTF-8 and NUL-terminated. Whatever the package stores in
 * a host variable was allocated with malloc() and belongs to the host, which releases it with
 * free(). Before storing, the package releases the variable's previous value with free() when it
 * is not NULL, so the variable must hold NULL or a malloc()ed text.
 *
 * Windows (KIVXmlVW.dll, x64): the texts the package stores are OLE automation strings (BSTR,
 * UTF-16) made with SysAllocStringLen; they belong to the host, which releases them with
 * SysFreeString. Before storing, the package releases the variable's previous string with
 * SysFreeString, so the variable must hold NULL or a BSTR. The path is a NUL-terminated UTF-16
 * string, only read.
 */
#ifndef KIVXMLVW_H
#define KIVXMLVW_H

#include <stdbool.h>

#ifdef _WIN32
#include <wtypes.h> /* BSTR */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Tells the host that this library is one of its packages. Always true, no side effect. */
bool Kiv(void);

#ifdef _WIN32

/* Stores in *texto the one-line descriptor of the parameter the host asks its user for. */
void Config(BSTR *texto);

/* Runs the job described by the configuration file `caminho` and stores the run log in *log:
 * lines ended by CR LF, the last one too. Calls are serialised: a second call made while one is
 * running waits for it to return. */
void Executa(BSTR *log, const wchar_t *caminho);

#else

/* Stores in *texto the one-line descriptor of the parameter the host asks its user for. */
void Config(char **texto);

/* Runs the job described by the configuration file `caminho` (only read) and stores the run
 * log in *log: lines ended by CR LF, the last one too. Calls are serialised: a second call made
 * while one is running waits for it to return. */
void Executa(char **log, const char *caminho);

#endif

#ifdef __cplusplus
}
#endif

#endif
