#include "engine/vector_kernels.h"

namespace zelvane {

std::size_t complexProduct(float* outRe, float* outIm, const float* p, const float* q, const float* r,
                           const float* s, std::size_t count) {
    const vector_expr::ComplexProduct product{{p, q}, {r, s}};
    SplitComplexView(outRe, outIm, count).assign(product);
    return count;
}

std::size_t normalise(float* outRe, float* outIm, const float* xRe, const float* xIm, const float* yRe,
                      const float* yIm, float c, int n0, int n1, std::size_t count) {
    const vector_expr::Normalised normalisation{
        {xRe, xIm}, {yRe, yIm}, c, static_cast<float>(n0), static_cast<float>(n1)};
    SplitComplexView(outRe, outIm, count).assign(normalisation);
    return count;
}

} // namespace zelvane
