// A build without libqrencode (the Windows build): no drawing, and
// tolvane-passwd shows the URI alone.
#include "programs/qr_code.h"

std::string qrCodeDrawing(const std::string&) { return ""; }
