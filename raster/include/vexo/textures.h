// Filled in as this group of functions lands.
#pragma once

#include "vexo/api.h"
