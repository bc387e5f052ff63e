#pragma once

#include "line/LineRandom.h"
#include "line/Nonblocking.h"

namespace linebird
{
// How long a packet network holds each packet beyond its fastest path: the queueing a packet meets
// in routers and on a busy access link. Measured VoIP traces and ITU-T G.1050's impairment model
// agree on its shape: most packets cross close to the floor, a heavy tail reaches several times
// the mean, and the delay of one packet tells a good deal about the next one's, since a queue that
// has built up takes a while to drain. Spikes, bunched arrivals and packets overtaking each other
// follow from that.
//
// Here the excess delay of each packet has a Lomax (Pareto type II) distribution of shape 3 whose
// mean is the jitter setting, and consecutive packets' delays are tied through a Gaussian copula
// with a correlation of 0.7: each packet's delay has exactly the promised distribution, and the
// sequence has memory. The fixed floor of the path is left out: a constant delay is not heard.
class NetworkDelay
{
public:
    static constexpr double kTailShape = 3.0;
    static constexpr double kCorrelation = 0.9;

    // The delay that a share p of the packets stays within, at a mean of `meanMs`.
    static double quantile(double p, double meanMs) noexcept LINEBIRD_NONBLOCKING;

    // The sequence's start: the draws come from `draws`, which the packet channel seeds.
    void reset(LineRandom draws) noexcept LINEBIRD_NONBLOCKING;

    // The next packet's excess delay in milliseconds; two draws a packet whatever the mean, so a
    // change of the setting never moves the sequence.
    double next(double meanMs) noexcept LINEBIRD_NONBLOCKING;

private:
    LineRandom random{0};
    double tie = 0.0; // the copula's Gaussian, carried from packet to packet
};
} // namespace linebird
