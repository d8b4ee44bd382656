// A devices file that may reach comm and kernel.
#pragma once
#include "comm/talk_link.h"
#include "kernel/task.h"
