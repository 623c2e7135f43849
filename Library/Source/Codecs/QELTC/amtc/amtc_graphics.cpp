// Structure analyses of the compressor kernel: islands of like colour or smooth gradient inside a
// block's window, and the whole-image recommendation of which blocks should exchange A and B so
// that neighbouring blocks agree.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

/// Largest window the island analysis handles (17 x 17, the 8 x 8 block window).
constexpr int kMaxWindowPixels = 17 * 17;

/// @brief Squared second difference over R, G, B, A of three pixels is below 17.
bool IsSmooth(const uint8_t* l, const uint8_t* c, const uint8_t* r) {
    int s = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int d = int(l[ch]) + int(r[ch]) - 2 * int(c[ch]);
        s += d * d;
    }
    return s < 17;
}

/// @brief Rounded Euclidean RGBA distance of two packed colours.
uint64_t ColourDistance(uint32_t a, uint32_t b) {
    double s = 0.0;
    for (int ch = 0; ch < 4; ++ch) {
        const double d = double(PackedChannel(a, ch)) - double(PackedChannel(b, ch));
        s += d * d;
    }
    return static_cast<uint64_t>(std::sqrt(s) + 0.5);
}

/// A link between two nodes of the swap analysis with its two orientation costs.
struct SwapEdge {
    int p;
    int q;
    uint64_t sameCost;
    uint64_t swapCost;
    float decisiveness;
};

/// A block, or the island it leads, in the swap analysis.
struct SwapNode {
    int state = 0;    ///< 0 free, 1 island leader, 2 member of an island
    int leader = -1;  ///< leader joined, -1 none
    int flipped = 0;  ///< joined its leader with A and B exchanged
    std::vector<int> members;     ///< blocks whose byte 0 toggles with this node
    std::vector<SwapEdge> edges;  ///< carried edges held by this node
};

/// @brief Larger cost over the smaller (at least 1).
float Decisiveness(uint64_t a, uint64_t b) {
    const uint64_t hi = a > b ? a : b;
    uint64_t lo = a > b ? b : a;
    if (lo < 1) lo = 1;
    return static_cast<float>(double(hi) / double(lo));
}

/// @brief Node j joins leader l with the given costs, flipping its members when swapping is cheaper.
void JoinIsland(std::vector<SwapNode>& nodes, int j, int l, uint64_t sameCost, uint64_t swapCost,
                uint8_t* result) {
    SwapNode& node = nodes[size_t(j)];
    node.leader = l;
    node.state = 2;
    if (swapCost < sameCost) {
        node.flipped = 1;
        for (int m : node.members) result[2 * size_t(m)] ^= 1u;
    }
    SwapNode& lead = nodes[size_t(l)];
    lead.members.insert(lead.members.end(), node.members.begin(), node.members.end());
    node.members.clear();
}

} // namespace

/// @brief Orders swap edges by decisiveness, larger first: 1 when the second is greater, 0 equal, -1 otherwise.
int CompareEdges(const void* a, const void* b) {
    const float da = static_cast<const SwapEdge*>(a)->decisiveness;
    const float db = static_cast<const SwapEdge*>(b)->decisiveness;
    if (db > da) return 1;
    if (db == da) return 0;
    return -1;
}

/// @brief Carries an edge between a leader and a member of another island into the edge list of
/// the lower-indexed leader; 1 when added, 0 when dropped or summed into an existing edge.
int MergeIslandEdgeData(int leaderIndex, int memberIndex, const SwapEdge& edge, std::vector<SwapNode>& nodes) {
    const int otherLeader = nodes[size_t(memberIndex)].leader;
    if (otherLeader == leaderIndex || otherLeader < 0) return 0;
    uint64_t same = edge.sameCost;
    uint64_t swap = edge.swapCost;
    if (nodes[size_t(memberIndex)].flipped) std::swap(same, swap);
    const int owner = std::min(leaderIndex, otherLeader);
    const int other = std::max(leaderIndex, otherLeader);
    for (SwapEdge& e : nodes[size_t(owner)].edges) {
        if ((e.p == owner && e.q == other) || (e.p == other && e.q == owner)) {
            e.sameCost += same;
            e.swapCost += swap;
            return 0;
        }
    }
    nodes[size_t(owner)].edges.push_back({owner, other, same, swap, 0.0f});
    return 1;
}

/// @brief Splits the window into islands of like colour or smooth gradient; the island count,
/// or -1 when the window is larger than 17 x 17 pixels.
int AnalyseGraphicsProperties(const uint8_t* window, const EncoderSettings* settings, uint8_t* islandIds,
                              uint8_t* islandOrder) {
    const int ww = 2 * int(settings->BlockWidth) + 1;
    const int wh = 2 * int(settings->BlockHeight) + 1;
    const int n = ww * wh;
    if (n > kMaxWindowPixels || ww < 3 || wh < 3) return -1;
    uint8_t hFlag[kMaxWindowPixels];
    uint8_t vFlag[kMaxWindowPixels];
    auto px = [window, ww](int x, int y) { return window + 4 * (size_t(y) * size_t(ww) + size_t(x)); };
    for (int y = 0; y < wh; ++y) {
        for (int x = 1; x + 1 < ww; ++x) hFlag[y * ww + x] = IsSmooth(px(x - 1, y), px(x, y), px(x + 1, y));
        hFlag[y * ww] = hFlag[y * ww + 1];
        hFlag[y * ww + ww - 1] = hFlag[y * ww + ww - 2];
    }
    for (int x = 0; x < ww; ++x) {
        for (int y = 1; y + 1 < wh; ++y) vFlag[y * ww + x] = IsSmooth(px(x, y - 1), px(x, y), px(x, y + 1));
        vFlag[x] = vFlag[ww + x];
        vFlag[(wh - 1) * ww + x] = vFlag[(wh - 2) * ww + x];
    }
    for (int i = 0; i < n; ++i) islandIds[i] = 255;
    uint16_t stack[kMaxWindowPixels];
    int orderLen = 0;
    int islands = 0;
    for (int seed = 0; seed < n; ++seed) {
        if (islandIds[seed] != 255) continue;
        const uint8_t id = static_cast<uint8_t>(islands++);
        const uint8_t* first = window + 4 * size_t(seed);
        islandIds[seed] = id;
        islandOrder[orderLen++] = static_cast<uint8_t>(seed);
        int top = 0;
        stack[top++] = static_cast<uint16_t>(seed);
        while (top > 0) {
            const int pos = stack[--top];
            const int cx = pos % ww;
            const int cy = pos / ww;
            for (int y = cy - 1; y <= cy + 1; ++y) {
                if (y < 0 || y >= wh) continue;
                for (int x = cx - 1; x <= cx + 1; ++x) {
                    if (x < 0 || x >= ww) continue;
                    const int idx = y * ww + x;
                    if (islandIds[idx] != 255) continue;
                    const uint8_t* p = window + 4 * size_t(idx);
                    const bool join = SQColDist(p, first) < 17 || (y == cy && hFlag[idx]) ||
                                      (x == cx && vFlag[idx]) ||
                                      (settings->PunchThroughAllowed && p[3] == 0 && first[3] == 0);
                    if (!join) continue;
                    islandIds[idx] = id;
                    islandOrder[orderLen++] = static_cast<uint8_t>(idx);
                    stack[top++] = static_cast<uint16_t>(idx);
                }
            }
        }
    }
    return islands;
}

/// @brief Recommends for every block whether to exchange its A and B (byte 0) and whether its
/// pair is crossed with the reference pair (byte 1); malloc'ed, or null for fewer than 2 blocks
/// or when memory runs out.
uint8_t* CreateColourSwappingRecommendations(int blocksAcross, int blockRows, int wrap, const uint32_t* pairs,
                                             const uint32_t* refPairs) {
    if (blocksAcross <= 0 || blockRows <= 0 || pairs == nullptr) return nullptr;
    const int64_t count64 = int64_t(blocksAcross) * int64_t(blockRows);
    if (count64 < 2 || count64 > (int64_t(1) << 24)) return nullptr;
    const int W = blocksAcross;
    const int H = blockRows;
    const size_t count = size_t(count64);
    uint8_t* result = static_cast<uint8_t*>(std::calloc(count, 2));
    if (!result) return nullptr;
    try {
        if (refPairs) {
            for (size_t b = 0; b < count; ++b) {
                const uint32_t a = pairs[2 * b];
                const uint32_t bb = pairs[2 * b + 1];
                const uint32_t ra = refPairs[2 * b];
                const uint32_t rb = refPairs[2 * b + 1];
                if (ColourDistance(bb, ra) + ColourDistance(a, rb) < ColourDistance(bb, rb) + ColourDistance(a, ra))
                    result[2 * b + 1] = 1;
            }
        }
        auto makeEdge = [pairs](int p, int q) {
            const uint32_t aP = pairs[2 * size_t(p)];
            const uint32_t bP = pairs[2 * size_t(p) + 1];
            const uint32_t aQ = pairs[2 * size_t(q)];
            const uint32_t bQ = pairs[2 * size_t(q) + 1];
            SwapEdge e;
            e.p = p;
            e.q = q;
            e.sameCost = ColourDistance(aP, aQ) + ColourDistance(bP, bQ);
            e.swapCost = ColourDistance(aP, bQ) + ColourDistance(bP, aQ);
            e.decisiveness = Decisiveness(e.sameCost, e.swapCost);
            return e;
        };
        std::vector<SwapEdge> stage;
        stage.reserve(size_t(2) * count + size_t(W) + size_t(H));
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x + 1 < W; ++x) stage.push_back(makeEdge(y * W + x, y * W + x + 1));
            if (wrap && W >= 2) stage.push_back(makeEdge(y * W, y * W + W - 1));
            if (y > 0) {
                for (int x = 0; x < W; ++x) stage.push_back(makeEdge(y * W + x, (y - 1) * W + x));
            } else if (wrap && H >= 2) {
                for (int x = 0; x < W; ++x) stage.push_back(makeEdge(x, (H - 1) * W + x));
            }
        }
        std::vector<SwapNode> nodes(count);
        for (size_t b = 0; b < count; ++b) nodes[b].members.push_back(int(b));
        while (!stage.empty()) {
            // Stable: equal decisiveness keeps the edge order, so the result is the same everywhere.
            std::stable_sort(stage.begin(), stage.end(), [](const SwapEdge& a, const SwapEdge& b) {
                return CompareEdges(&a, &b) < 0;
            });
            int lowLeader = -1;
            int highLeader = -1;
            for (const SwapEdge& e : stage) {
                const int p = e.p;
                const int q = e.q;
                const int sp = nodes[size_t(p)].state;
                const int sq = nodes[size_t(q)].state;
                if (sp == 0 && sq == 0) {
                    nodes[size_t(p)].state = 1;
                    nodes[size_t(p)].leader = -1;
                    if (lowLeader < 0 || p < lowLeader) lowLeader = p;
                    if (p > highLeader) highLeader = p;
                    JoinIsland(nodes, q, p, e.sameCost, e.swapCost, result);
                } else if (sp == 1 && sq == 0) {
                    JoinIsland(nodes, q, p, e.sameCost, e.swapCost, result);
                } else if (sp == 0 && sq == 1) {
                    JoinIsland(nodes, p, q, e.sameCost, e.swapCost, result);
                } else if (sp == 2 && sq == 0) {
                    const bool f = nodes[size_t(p)].flipped != 0;
                    JoinIsland(nodes, q, nodes[size_t(p)].leader, f ? e.swapCost : e.sameCost,
                               f ? e.sameCost : e.swapCost, result);
                } else if (sp == 0 && sq == 2) {
                    const bool f = nodes[size_t(q)].flipped != 0;
                    JoinIsland(nodes, p, nodes[size_t(q)].leader, f ? e.swapCost : e.sameCost,
                               f ? e.sameCost : e.swapCost, result);
                } else if (sp == 1 && sq == 1) {
                    if (p == q) continue;
                    bool merged = false;
                    for (SwapEdge& c : nodes[size_t(p)].edges) {
                        if ((c.p == p && c.q == q) || (c.p == q && c.q == p)) {
                            c.sameCost += e.sameCost;
                            c.swapCost += e.swapCost;
                            merged = true;
                            break;
                        }
                    }
                    if (!merged) nodes[size_t(p)].edges.push_back({p, q, e.sameCost, e.swapCost, 0.0f});
                } else if (sp == 1 && sq == 2) {
                    MergeIslandEdgeData(p, q, e, nodes);
                } else if (sp == 2 && sq == 1) {
                    MergeIslandEdgeData(q, p, e, nodes);
                } else {
                    // Members of two islands: rewrite to their leaders, exchanging the costs when
                    // exactly one side joined its leader flipped.
                    const int lp = nodes[size_t(p)].leader;
                    const int lq = nodes[size_t(q)].leader;
                    if (lp == lq || lp < 0 || lq < 0) continue;
                    uint64_t same = e.sameCost;
                    uint64_t swap = e.swapCost;
                    if ((nodes[size_t(p)].flipped != 0) != (nodes[size_t(q)].flipped != 0)) std::swap(same, swap);
                    const int owner = std::min(lp, lq);
                    const int other = std::max(lp, lq);
                    bool merged = false;
                    for (SwapEdge& c : nodes[size_t(owner)].edges) {
                        if ((c.p == owner && c.q == other) || (c.p == other && c.q == owner)) {
                            c.sameCost += same;
                            c.swapCost += swap;
                            merged = true;
                            break;
                        }
                    }
                    if (!merged) nodes[size_t(owner)].edges.push_back({owner, other, same, swap, 0.0f});
                }
            }
            // The carried edges form the next stage; the islands then act as single free nodes.
            std::vector<SwapEdge> next;
            for (SwapNode& node : nodes) {
                for (SwapEdge& c : node.edges) {
                    c.decisiveness = Decisiveness(c.sameCost, c.swapCost);
                    next.push_back(c);
                }
                node.edges.clear();
            }
            if (lowLeader >= 0) {
                for (int i = lowLeader; i <= highLeader; ++i) {
                    nodes[size_t(i)].state = 0;
                    nodes[size_t(i)].leader = -1;
                    nodes[size_t(i)].flipped = 0;
                }
            }
            stage.swap(next);
        }
    } catch (const std::bad_alloc&) {
        std::free(result);
        return nullptr;
    }
    return result;
}
