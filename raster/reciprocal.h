// The rasterizer's reciprocal table: division-free edge and span steps.
#pragma once

void initReciprocalTable();
