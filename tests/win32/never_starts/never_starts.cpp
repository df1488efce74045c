// A program the system cannot start: it needs a DLL that is nowhere to be found.

extern "C" __declspec(dllimport) int ZeltaAbsentFunction();

int main() {
  return ZeltaAbsentFunction() == 1 ? 0 : 1;
}
