// TComponent: the ownership rule of a component tree. A component created with an owner
// (TComponent::Criar) lives as long as its owner and is destroyed together with it; one created
// without an owner belongs to whoever created it (a local, a member or a std::unique_ptr).
// Not thread-safe: a tree is built, used and destroyed by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class TComponent {
public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    // Destroys the owned components, the newest first, before the component itself goes.
    virtual ~TComponent() { DestruirComponentes(); }

    // Creates a T (a TComponent) owned by AOwner and returns it; AOwner frees it.
    template <class T, class... TArgs>
    static T& Criar(TComponent& AOwner, TArgs&&... AArgs) {
        auto novo = std::make_unique<T>(std::forward<TArgs>(AArgs)...);
        T& referencia = *novo;
        novo->FOwner = &AOwner;
        AOwner.FComponentes.push_back(std::move(novo));
        return referencia;
    }

    TComponent* Owner() const { return FOwner; }
    size_t ComponentCount() const { return FComponentes.size(); }
    TComponent* Components(size_t AIndice) const { return FComponentes.at(AIndice).get(); }

    // Frees one owned component ahead of its owner; false when this component does not own it.
    bool Liberar(TComponent* AComponente) {
        for (auto it = FComponentes.begin(); it != FComponentes.end(); ++it) {
            if (it->get() == AComponente) {
                // Take it out of the list first, so its destructor sees a consistent owner.
                std::unique_ptr<TComponent> alvo = std::move(*it);
                FComponentes.erase(it);
                return true;
            }
        }
        return false;
    }

protected:
    // Derived classes whose members the owned components may still reach call this first
    // thing in their own destructor.
    void DestruirComponentes() {
        while (!FComponentes.empty()) {
            std::unique_ptr<TComponent> ultimo = std::move(FComponentes.back());
            FComponentes.pop_back();
        }
    }

private:
    TComponent* FOwner = nullptr;
    std::vector<std::unique_ptr<TComponent>> FComponentes;
};
