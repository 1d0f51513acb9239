// SPDX-License-Identifier: GPL-3.0-or-later
// xdelta3's adaptive Huffman secondary ("fgk", id 16): the FGK algorithm
// (Faller, Gallager, Knuth) over the 256 byte values, whose tree changes
// with every byte decoded and carries on from one section to the next of the
// same kind. The coding is fixed by how the tree is rebuilt, so this follows
// xdelta3's way exactly:
//
// - Bytes not seen yet share one leaf, the "zero node": the head of the list
//   of unseen bytes, kept in byte order. Its code is followed by the unseen
//   byte's index in that list, most significant bit first, in as many bits
//   as the list's length needs (none when one byte is left).
// - All nodes sit in one list ordered by weight (`left` lighter, `right`
//   heavier); nodes of equal weight form a block whose leader is its
//   rightmost node. Before a node's weight goes up it trades places with its
//   block's leader (unless that is its parent), then joins the next block.
// - Bits are read from each byte's lowest bit up; 1 goes to the right child.
// - When a section's bytes are all decoded, the rest of its last byte is
//   ignored; any further byte is an error.

#include "data/patch/Secondary.h"

#include <array>
#include <string>

namespace patchdecode {
namespace {

constexpr int Alphabet = 256;
constexpr int TotalNodes = 2 * Alphabet - 1;
constexpr int TotalBlocks = 2 * TotalNodes;
constexpr int None = -1;

class TFgkDecoder final : public TSecondaryDecoder {
public:
    TFgkDecoder() { Reset(); }

    TStatus Decode(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) override
    {
        out->resize(size);
        size_t made = 0, used = 0;
        if (size == 0)
            return Failure("an empty section");
        if (broken_)
            return Failure("an earlier section left the tree broken");
        while (made < size) {
            if (used == in.size())
                return Failure("the section ends early");
            const uint8_t byte = in[used++];
            for (uint32_t mask = 1; mask != 0x100 && made < size; mask <<= 1) {
                if (!DecodeBit((byte & mask) != 0))
                    continue;
                int symbol = 0;
                if (!DecodeSymbol(&symbol) || broken_)
                    return Failure("a code that is not in the tree");
                (*out)[made++] = static_cast<uint8_t>(symbol);
            }
        }
        if (used != in.size())
            return Failure("bytes left over after the section");
        return TStatus::Success();
    }

private:
    struct TNode {
        uint32_t Weight = 0;
        int Parent = None, LeftChild = None, RightChild = None;
        int Left = None, Right = None;  // neighbours in weight order
        int Block = None;
    };

    static TStatus Failure(const std::string& why)
    {
        return TStatus::Failure(TReason::MalformedPatch, "adaptive Huffman data: " + why);
    }

    void Reset()
    {
        root_ = 0;
        at_ = root_;
        nextNode_ = Alphabet;
        zeros_ = 0;
        depth_ = 0;
        zeroCount_ = Alphabet + 2;
        CountOneZeroLess();
        CountOneZeroLess();
        for (int b = 0; b < TotalBlocks; ++b)
            nextFree_[b] = b + 1 < TotalBlocks ? b + 1 : None;
        freeBlock_ = 0;
        // The unseen bytes are listed through their child links.
        for (int i = 0; i < Alphabet; ++i) {
            nodes_[i] = TNode{};
            nodes_[i].RightChild = i + 1 < Alphabet ? i + 1 : None;
            nodes_[i].LeftChild = i >= 1 ? i - 1 : None;
        }
    }

    TNode& N(int node)
    {
        if (node < 0 || node >= TotalNodes) {
            broken_ = true;
            return nodes_[0];
        }
        return nodes_[node];
    }

    // zeroCount_ goes down by one; zeroExp_ and zeroRest_ describe it as
    // 2^exp + rest.
    void CountOneZeroLess()
    {
        uint32_t i = --zeroCount_;
        zeroExp_ = 0;
        while (i > 1) {
            ++zeroExp_;
            i >>= 1;
        }
        zeroRest_ = zeroCount_ - (1u << zeroExp_);
    }

    int MakeBlock(int leader)
    {
        const int block = freeBlock_;
        if (block == None) {
            broken_ = true;
            return 0;
        }
        freeBlock_ = nextFree_[block];
        leaders_[block] = leader;
        return block;
    }
    void FreeBlock(int block)
    {
        if (block < 0 || block >= TotalBlocks) {
            broken_ = true;
            return;
        }
        nextFree_[block] = freeBlock_;
        freeBlock_ = block;
    }
    void SetLeader(int block, int leader)
    {
        if (block < 0 || block >= TotalBlocks)
            broken_ = true;
        else
            leaders_[block] = leader;
    }
    int Leader(int block)
    {
        if (block < 0 || block >= TotalBlocks) {
            broken_ = true;
            return 0;
        }
        return leaders_[block];
    }

    // Takes one bit; true when it completes a byte's code.
    bool DecodeBit(bool bit)
    {
        if (N(at_).Weight == 0) {
            // At the zero node: the bits of an unseen byte's index.
            indexBits_[depth_++] = bit;
            return depth_ >= static_cast<int>(zeroExp_ + (zeroRest_ != 0 ? 1 : 0)) || depth_ >= 9;
        }
        at_ = bit ? N(at_).RightChild : N(at_).LeftChild;
        if (at_ == None) {
            broken_ = true;
            at_ = root_;
            return true;
        }
        if (N(at_).LeftChild == None)
            return N(at_).Weight != 0 || zeroCount_ == 1;
        return false;
    }

    bool DecodeSymbol(int* symbol)
    {
        int element = at_;
        if (N(at_).Weight == 0) {
            if (zeroCount_ > 1) {
                uint32_t index = 0;
                for (int i = 0; i < depth_; ++i)
                    index = (index << 1) | (indexBits_[i] ? 1 : 0);
                if (index >= zeroCount_)
                    return false;
                element = zeros_;
                for (; index != 0 && element != None; --index)
                    element = N(element).RightChild;
            } else {
                element = zeros_;
            }
        }
        if (element < 0 || element >= Alphabet)
            return false;
        depth_ = 0;
        UpdateTree(element);
        at_ = root_;
        *symbol = element;
        return true;
    }

    void UpdateTree(int element)
    {
        int node = N(element).Weight == 0 ? IncreaseZeroWeight(element) : element;
        for (int steps = 0; node != root_ && !broken_; ++steps) {
            if (steps > TotalNodes) {
                broken_ = true;
                return;
            }
            MoveRight(node);
            Promote(node);
            N(node).Weight += 1;
            node = N(node).Parent;
        }
        N(root_).Weight += 1;
    }

    // Trades `forward` with its block's leader, in the weight order and in
    // the tree.
    void MoveRight(int forward)
    {
        const int back = Leader(N(forward).Block);
        if (forward == back || N(forward).Parent == back || N(forward).Weight == 0)
            return;
        N(N(back).Right).Left = forward;
        if (N(forward).Left != None)
            N(N(forward).Left).Right = back;
        int next = N(forward).Right;
        N(forward).Right = N(back).Right;
        if (next == back) {
            N(back).Right = forward;
        } else {
            N(next).Left = back;
            N(back).Right = next;
        }
        next = N(back).Left;
        N(back).Left = N(forward).Left;
        if (next == forward) {
            N(forward).Left = back;
        } else {
            N(next).Right = forward;
            N(forward).Left = next;
        }
        int& forwardSlot = N(N(forward).Parent).RightChild == forward ? N(N(forward).Parent).RightChild
                                                                      : N(N(forward).Parent).LeftChild;
        int& backSlot =
            N(N(back).Parent).RightChild == back ? N(N(back).Parent).RightChild : N(N(back).Parent).LeftChild;
        std::swap(N(forward).Parent, N(back).Parent);
        std::swap(forwardSlot, backSlot);
        SetLeader(N(forward).Block, forward);
    }

    // Moves `node`, the leader of its block, into the block of the next
    // weight (or a block of its own).
    void Promote(int node)
    {
        const int right = N(node).Right, left = N(node).Left, block = N(node).Block;
        if (N(node).Weight == 0)
            return;
        // The parent of the zero node, whose other child weighs the same.
        if (left == N(node).RightChild && N(node).LeftChild != None && N(N(node).LeftChild).Weight == 0) {
            if (N(node).Weight + 1 == N(right).Weight && right != root_) {
                FreeBlock(block);
                N(node).Block = N(right).Block;
                N(left).Block = N(right).Block;
            }
            return;
        }
        if (left == zeros_)
            return;
        if (N(left).Block == block)
            SetLeader(block, left);
        else
            FreeBlock(block);
        if (N(node).Weight + 1 == N(right).Weight && right != root_)
            N(node).Block = N(right).Block;
        else
            N(node).Block = MakeBlock(node);
    }

    // A byte seen for the first time leaves the unseen list: it and the zero
    // node hang under a new inner node where the zero node was.
    int IncreaseZeroWeight(int element)
    {
        const int seen = element;
        if (zeroCount_ == 1) {
            // The last unseen byte is the zero node itself.
            N(seen).RightChild = None;
            if (N(N(seen).Right).Weight == 1)
                N(seen).Block = N(N(seen).Right).Block;
            else
                N(seen).Block = MakeBlock(seen);
            zeros_ = None;
            return seen;
        }
        const int zero = zeros_;
        if (nextNode_ >= TotalNodes) {
            broken_ = true;
            return seen;
        }
        const int inner = nextNode_++;
        N(inner).Parent = N(zero).Parent;
        N(inner).Right = N(zero).Right;
        N(inner).Weight = 0;
        N(inner).RightChild = seen;
        N(inner).Left = seen;
        if (zeros_ == root_) {
            // The first byte of all.
            root_ = inner;
            N(seen).Block = MakeBlock(seen);
            N(inner).Block = MakeBlock(inner);
        } else {
            N(N(inner).Right).Left = inner;
            if (N(N(zero).Parent).RightChild == zero)
                N(N(zero).Parent).RightChild = inner;
            else
                N(N(zero).Parent).LeftChild = inner;
            if (N(N(inner).Right).Weight == 1)
                N(inner).Block = N(N(inner).Right).Block;
            else
                N(inner).Block = MakeBlock(inner);
            N(seen).Block = N(inner).Block;
        }
        RemoveFromUnseen(seen);
        N(inner).LeftChild = zeros_;
        N(seen).Right = inner;
        N(seen).Left = zeros_;
        N(seen).Parent = inner;
        N(seen).LeftChild = None;
        N(seen).RightChild = None;
        N(zeros_).Parent = inner;
        N(zeros_).Right = seen;
        return seen;
    }

    void RemoveFromUnseen(int node)
    {
        if (zeroCount_ == 1)
            return;
        CountOneZeroLess();
        if (N(node).LeftChild == None) {
            zeros_ = N(zeros_).RightChild;
            N(zeros_).LeftChild = None;
        } else if (N(node).RightChild == None) {
            N(N(node).LeftChild).RightChild = None;
        } else {
            N(N(node).RightChild).LeftChild = N(node).LeftChild;
            N(N(node).LeftChild).RightChild = N(node).RightChild;
        }
    }

    std::array<TNode, TotalNodes> nodes_;
    std::array<int, TotalBlocks> leaders_{}, nextFree_{};
    std::array<bool, 16> indexBits_{};
    int freeBlock_ = 0;
    int root_ = 0, at_ = 0, nextNode_ = Alphabet, zeros_ = 0, depth_ = 0;
    uint32_t zeroCount_ = 0, zeroExp_ = 0, zeroRest_ = 0;
    bool broken_ = false;
};

}  // namespace

std::unique_ptr<TSecondaryDecoder> MakeFgkDecoder() { return std::make_unique<TFgkDecoder>(); }

}  // namespace patchdecode
