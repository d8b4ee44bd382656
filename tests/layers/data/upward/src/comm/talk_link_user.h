// A comm file that reaches up into the devices: the checker must name this line.
#pragma once
#include "devices/device.h"
#include "kernel/task.h"
