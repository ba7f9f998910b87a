#include <zub_spec/curve.hpp>

#include <algorithm>
#include <cmath>

namespace zub_spec {

namespace {

double non_negative(double v) { return (std::isnan(v) || v < 0) ? 0 : v; }

double spring(const curve::Spring& s, double t) {
    if (t <= 0) return 0;
    if (s.response <= 0) return 1;
    const double omega = 6.283185307179586 / s.response;
    const double zeta = non_negative(s.damping);
    if (zeta >= 1) return 1 - std::exp(-omega * t) * (omega * t + 1);
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + (zeta * omega / wd) * std::sin(wd * t));
}

} // namespace

double Curve::fraction(double t, double d) const {
    if (const auto* s = std::get_if<curve::Spring>(&form)) return spring(*s, t);
    const double p = d <= 0 ? 1 : std::clamp(t / d, 0.0, 1.0);
    switch (form.index()) {
    case 0: return p;
    case 1: return p * p;
    case 2: return 1 - (1 - p) * (1 - p);
    default: return p * p * (3 - 2 * p);
    }
}

bool Curve::is_settled(double t, double d) const {
    const auto* s = std::get_if<curve::Spring>(&form);
    if (!s) return t >= non_negative(d);
    const double response = non_negative(s->response);
    if (t >= response * 4 + 0.2) return true;
    const double v = spring(*s, t);
    return t > response * 0.5 && std::fabs(v - 1) < 0.001;
}

} // namespace zub_spec
