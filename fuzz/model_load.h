// What the asset manager does to a model after the model reader gave it (the optimiser with the
// manager's options, the smoothing of "recalc_normals", the bound every walk computes), for the
// fuzz targets of the model formats: the real load path, the installed readers included.
#pragma once

#include <osg/Node>
#include <osg/Notify>
#include <osgUtil/Optimizer>
#include <osgUtil/SmoothingVisitor>

#include "kt/modelreader/model_reader.h"

namespace kt::fuzz {

// VhCOsgAssetManager::kOptimizerOptions (the fuzzing build has no component libraries).
inline constexpr unsigned int kAssetOptimizerOptions = 0x110F9;

inline void FinishModel(osg::Node* node) {
  if (node == nullptr) return;
  osgUtil::Optimizer optimizer;
  optimizer.optimize(node, kAssetOptimizerOptions);
  kt::modelreader::DropInconsistentGeometry(*node);
  osgUtil::SmoothingVisitor smoothing;
  smoothing.setCreaseAngle(0.5f);
  node->accept(smoothing);
  const osg::BoundingSphere bound = node->getBound();
  (void)bound;
}

}  // namespace kt::fuzz
