// StageOwner<T>: how the run context owns an object of a later stage (domain, meshes,
// formulation, plots, solvers) while holding only a declaration of its type. The
// deleter is recorded when the object is made, where the type is complete, so the run
// context frees it without ever seeing the definition.
//
//     pde.domain = make_stage<DomainSpec>(pde);   // in the domain code
#pragma once

#include <memory>
#include <utility>

template <class T>
struct StageDelete {
    void (*destroy)(T*) = nullptr;
    void operator()(T* object) const {
        if (destroy) destroy(object);
    }
};

template <class T>
using StageOwner = std::unique_ptr<T, StageDelete<T>>;

// A new T owned with its own deleter; call it where T is defined.
template <class T, class... Args>
StageOwner<T> make_stage(Args&&... args) {
    return StageOwner<T>(new T(std::forward<Args>(args)...), StageDelete<T>{[](T* object) { delete object; }});
}
