/* The add-in's flat functions: every host operation of the component as a
 * plain C function, with the platform's wide characters for names and JSON
 * text for a method call's parameters and results. */
#ifndef PLIX10_1C_H
#define PLIX10_1C_H

#include <stdbool.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The room a ClCallAsFunc output buffer needs, its closing zero excluded. */
#define PLIX10_1C_RESULT_CHARS 10000

long ClGetClassObject(const wchar_t* name, void** component);
long ClDestroyObject(void** component);
const wchar_t* ClGetClassNames(void);
int ClSetPlatformCapabilities(int capabilities);
bool ClInit(void* component, void* connection);
void ClDone(void* component);
long ClGetInfo(void* component);
long ClGetNProps(void* component);
long ClFindProp(void* component, const wchar_t* name);
const wchar_t* ClGetPropName(void* component, long property, long alias);
long ClGetNMethods(void* component);
long ClFindMethod(void* component, const wchar_t* name);
const wchar_t* ClGetMethodName(void* component, long method, long alias);
long ClGetNParams(void* component, long method);
bool ClHasRetVal(void* component, long method);
void ClSetLocale(void* component, const wchar_t* locale);
/* Writes the JSON array [result, parameter 0, ...] and a line feed, at most
 * PLIX10_1C_RESULT_CHARS characters and no closing zero. */
bool ClCallAsFunc(void* component, long method, wchar_t* out, const wchar_t* params, long count);

#ifdef __cplusplus
}
#endif

#endif
