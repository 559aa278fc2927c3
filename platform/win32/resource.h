// Resource ids shared by quarnel.rc and the code.
#pragma once

#define QUARNEL_ICON 1
#define QUARNEL_LABEL_FONT 2
