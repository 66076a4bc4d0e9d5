// NormAccumulator: gathers a stream of values into the mean of their p-th powers and the
// largest magnitude (with the two tags, typically node and variable, of the value that set
// it), and turns the mean into a norm by the p-th root. The solvers measure solution
// changes and error estimates with p = 1, 2, 4, 8 or 16. A value whose p-th power would
// overflow saturates the sum at 1e300 instead of producing an infinity; so does a value
// that is not a number, which is logged with its tags, so that the norm shows the failure
// instead of comparing as small.
#pragma once

class NormAccumulator {
public:
    static constexpr double kSaturation = 1e300;
    static constexpr int kMaxSelector = 16;

    explicit NormAccumulator(int p) { init(p); }
    // Selector p, everything else cleared; the guard is 1e300^(1/p) (1e300 for p <= 1).
    void init(int p);
    // Clears the count, sum, maximum and tags; selector and guard stay.
    void reset();
    // |x|^p, or 1e300 beyond the guard (or for a value that is not a number); raises
    // "Bad Norm Selector" for a selector of 0 or outside 1..16.
    double power(double x) const;
    void add(int tag1, int tag2, double x);
    // 0 when nothing was added, else the p-th root of the mean.
    double norm() const;
    // sum / count, or the sum when nothing was added.
    double mean() const;
    // Adds the other's sum and count; the maximum and tags are not merged.
    void merge(const NormAccumulator& other);

    int selector = 0;
    int count = 0;
    double guard = 0;     // the largest magnitude whose p-th power stays below 1e300
    double sum = 0;
    double maximum = 0;
    int first_tag = 0;
    int second_tag = 0;
    int not_a_number = 0;   // values since the reset that were not numbers
};

// The p-th root of a mean, by square and cube roots for p = 2, 3, 4, 6, 8 and 16.
double norm_root(int p, double v);
