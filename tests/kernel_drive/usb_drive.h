#pragma once
// The usb mode of zelta-kernel-drive (usb_drive.cpp).

namespace zelta::kernel_drive {

int ServeUsb(int argc, char** argv);

}  // namespace zelta::kernel_drive
