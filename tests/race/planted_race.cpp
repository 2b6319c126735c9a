// A planted race: every thread of the loop adds into one shared sum without a reduction or
// an atomic. The race check must report it, or it is not watching the threads.
#include <cstdio>
#include <vector>

int main() {
  std::vector<double> values(100000, 1.0);
  double sum = 0.0;
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < values.size(); ++i) sum += values[i];
  std::printf("%f\n", sum);
  return 0;
}
