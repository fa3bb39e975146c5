#pragma once
// The object list of an effect context: the object being drawn (or the control being run) first,
// then the objects whose effects act on it. The walks set the context to each listed object in turn
// and give it back its own object and section position afterwards.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/piece_output.h"

#include <span>

namespace Render {

// A new list: the context's object, then the filter objects on the following layers at the
// context's frame, up to the first object that is not a filter object (empty layers are passed).
// kind is the media kind that Edit::Scene::findLayerObject looks for (video, audio).
void collectFollowingFilterObjects(Effect::EffectContextCommon& context, Effect::EffectMedia kind);
// Appends the context's group control and its enclosing group controls that carry filters.
void collectGroupControls(Effect::EffectContext& context);
void collectGroupAudioControls(Effect::AudioEffectContext& context);

// Whether an enabled video filter works on the object's image, in its own chain or as a filter
// object above it (the objects of the list).
bool hasVideoFilter(const Effect::EffectContextCommon& context);
// preInputVideo of every enabled source and filter effect of the list.
void prefetchObjectList(Effect::EffectContext& context);
// controlVideo of every enabled filter effect of the list.
void controlObjectList(Effect::EffectContext& context);
// The image through every enabled video filter of the list, in list and chain order; with
// afterEffect, only the effects behind it. Without a list the image passes unchanged; an empty
// result ends the walk.
Effect::ImageHandle processObjectImage(Effect::EffectContext& context, Effect::ImageHandle image,
                                       const Effect::EffectBase* afterEffect = nullptr);
// The same with the context's anchor list removed for the duration; an outer context learns when
// the walk added anchors.
Effect::ImageHandle processObjectImageWithoutAnchors(Effect::EffectContext& context, Effect::ImageHandle image,
                                                     const Effect::EffectBase* afterEffect = nullptr,
                                                     Effect::EffectContext* outerContext = nullptr);
// The anchors of the list's video filters, only when the context collects anchors.
void addFilterAnchors(Effect::EffectContext& context, int width, int height);

// The head object's output effect draws the image into the context's target.
void drawObjectImage(Effect::EffectContext& context, Media::ResourceBuffer* image);
// The head object's output effect draws the pieces, each as drawObjectImage would draw it under the
// context moved by its placement, when it can draw them all in one go; false when it did not.
bool drawObjectPieces(Effect::EffectContext& context, Media::PieceTextures& pieces,
                      std::span<const Effect::PiecePlacement> placements);
// The head object's output anchors, only when the context collects anchors.
void addOutputAnchors(Effect::EffectContext& context, int width, int height);

// preInputAudio of every enabled source and filter effect of the list.
void prefetchAudioObjectList(Effect::AudioEffectContext& context);
// The block through every enabled audio filter of the list, in list and chain order, while it
// holds samples. Without a list the block passes unchanged.
Effect::AudioHandle processObjectAudio(Effect::AudioEffectContext& context, Effect::AudioHandle audio);
// The head object's output effect mixes the block into the context's mix, when it holds samples.
void outputObjectAudio(Effect::AudioEffectContext& context, Media::AudioBuffer& audio);

// The placement of the object being drawn: a control's own view, else the head object's output view
// (taken with the head object current when a filter object asks).
void getObjectTransformContext(Effect::EffectContext& context, Effect::ObjectTransformContext& out);

} // namespace Render
