// Attribute and global names that several files of the action records
// module use, interned once for the module.
#ifndef QM_CAES_MODELS_NAMES_H
#define QM_CAES_MODELS_NAMES_H

#include "qm/qm.h"

// Each name below is an inline variable, so every file that includes this header shares one object
// per name, built once when the module's code is loaded.
inline const qm::Name n_Documento{"Documento"};
// These two let class_name_is read the name of an object's class: first __class__, then that
// class's __name__.
inline const qm::Name n_dunder_class{"__class__"};
inline const qm::Name n_dunder_name{"__name__"};
// The rest name fields, properties and methods of the records and sheets. Lookups with them happen
// at call time, so they find whatever the record or its class holds then.
inline const qm::Name n_actuacion{"actuacion"};
inline const qm::Name n_ahorroEnergetico{"ahorroEnergetico"};
inline const qm::Name n_codigo{"codigo"};
inline const qm::Name n_conjunto{"conjunto"};
inline const qm::Name n_convierteEnCasoBase{"convierteEnCasoBase"};
inline const qm::Name n_duracion{"duracion"};
inline const qm::Name n_ficha{"ficha"};
inline const qm::Name n_format{"format"};
inline const qm::Name n_getDocumentacion{"getDocumentacion"};
inline const qm::Name n_get_dict_datos{"get_dict_datos"};
inline const qm::Name n_nombre{"nombre"};
inline const qm::Name n_preciokWh{"preciokWh"};
inline const qm::Name n_proyecto{"proyecto"};
inline const qm::Name n_proyectoMejorado{"proyectoMejorado"};
inline const qm::Name n_resultados{"resultados"};
inline const qm::Name n_seGenera{"seGenera"};
inline const qm::Name n_seModifica{"seModifica"};
inline const qm::Name n_superficie{"superficie"};
inline const qm::Name n_superficieEnvolvente{"superficieEnvolvente"};
inline const qm::Name n_tipo{"tipo"};

#endif  // QM_CAES_MODELS_NAMES_H
