// A DLL that is built where no loader looks for it (see CMakeLists.txt).

extern "C" __declspec(dllexport) int ZeltaAbsentFunction() {
  return 1;
}
