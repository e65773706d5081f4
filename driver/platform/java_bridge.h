// The whole Java bridge in one include: the machine and each thread's
// environment, classes by name, strings, dates, exceptions, held objects
// and the application context.
#pragma once

#include "driver/platform/android_context.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_dates.h"
#include "driver/platform/java_exception.h"
#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"
