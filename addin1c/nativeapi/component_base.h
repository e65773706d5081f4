// The three interfaces a native component answers on, joined in one object.
// The host calls each operation through the interface that declares it, so
// the order of the virtual operations is part of the agreement with the host.
#pragma once

#include "addin1c/nativeapi/types.h"

class IInitDoneBase {
 public:
  virtual ~IInitDoneBase() = default;
  // connection: the host's IAddInDefBaseEx.
  virtual bool Init(void* connection) = 0;
  // memory: the host's IMemoryManager.
  virtual bool setMemManager(void* memory) = 0;
  virtual long GetInfo() = 0;
  virtual void Done() = 0;
};

class ILanguageExtenderBase {
 public:
  virtual ~ILanguageExtenderBase() = default;
  virtual bool RegisterExtensionAs(WCHAR_T** extensionName) = 0;
  virtual long GetNProps() = 0;
  virtual long FindProp(const WCHAR_T* propertyName) = 0;
  virtual const WCHAR_T* GetPropName(long property, long alias) = 0;
  virtual bool GetPropVal(const long property, tVariant* value) = 0;
  virtual bool SetPropVal(const long property, tVariant* value) = 0;
  virtual bool IsPropReadable(const long property) = 0;
  virtual bool IsPropWritable(const long property) = 0;
  virtual long GetNMethods() = 0;
  virtual long FindMethod(const WCHAR_T* methodName) = 0;
  virtual const WCHAR_T* GetMethodName(const long method, const long alias) = 0;
  virtual long GetNParams(const long method) = 0;
  virtual bool GetParamDefValue(const long method, const long parameter, tVariant* value) = 0;
  virtual bool HasRetVal(const long method) = 0;
  virtual bool CallAsProc(const long method, tVariant* parameters, const long count) = 0;
  virtual bool CallAsFunc(const long method, tVariant* result, tVariant* parameters, const long count) = 0;
};

class LocaleBase {
 public:
  virtual ~LocaleBase() = default;
  virtual void SetLocale(const WCHAR_T* locale) = 0;
};

class IComponentBase : public IInitDoneBase, public ILanguageExtenderBase, public LocaleBase {
 public:
  ~IComponentBase() override = default;
};
